// web_files.js -- the program's files in the page: one folder in memory, in place of the
// toolchain's file system, whose code would be more than half of skyward.js
//
// The page puts the data files in before the program starts (Module.skywardFiles.add) and
// takes the recordings out (Module.skywardFiles.read). The C library reaches the folder through
// the system calls below; any other one the program came to need would do nothing, so the
// build refuses a program that needs one (check_file_calls.cmake). Output and errors go to the
// page line by line, through the toolchain's printChar.
mergeInto(LibraryManager.library, {
  $webFiles__postset: 'Module["skywardFiles"] = webFiles;',
  $webFiles: {
    // By name: the bytes, of which the first `size` are the file's.
    files: {},
    // By descriptor from 3 on: the file's name (null for the folder), place and open flags.
    streams: [],
    add: function(path, bytes) {
      webFiles.files[webFiles.nameOf(path)] = {bytes: bytes, size: bytes.length};
    },
    read: function(path) {
      const file = webFiles.files[webFiles.nameOf(path)];
      return file ? file.bytes.slice(0, file.size) : null;
    },
    // The folder is the root and the current directory; its files are all there are. The
    // name a path gives (null for the folder), or an error number.
    nameOf: function(path) {
      if (!path)
        return -{{{ cDefine('ENOENT') }}};
      const parts = [];
      for (const part of path.split('/')) {
        if (part == '..')
          parts.pop();
        else if (part && part != '.')
          parts.push(part);
      }
      if (parts.length > 1)
        return webFiles.files[parts[0]] ? -{{{ cDefine('ENOTDIR') }}} : -{{{ cDefine('ENOENT') }}};
      return parts.length ? parts[0] : null;
    },
    lookUp: function(path) {
      return webFiles.nameOf(UTF8ToString(path));
    },
    stream: function(fd) {
      return fd >= 3 ? webFiles.streams[fd] : undefined;
    },
    // `name` (null: the folder) as a struct stat at `buf`; 0, or minus ENOENT.
    writeStat: function(name, buf) {
      const file = name === null ? null : webFiles.files[name];
      if (name !== null && !file)
        return -{{{ cDefine('ENOENT') }}};
      const mode = file ? {{{ cDefine('S_IFREG') }}} | 0o644 : {{{ cDefine('S_IFDIR') }}} | 0o755;
      const size = file ? file.size : 4096;
      HEAPU8.fill(0, buf, buf + {{{ C_STRUCTS.stat.__size__ }}});
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_mode, 'mode', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_nlink, '1', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_size, 'size', 'i64') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_blksize, '4096', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_blocks, 'Math.ceil(size / 512)', 'i32') }}};
      return 0;
    },
  },

  __syscall_open__deps: ['$webFiles', '$SYSCALLS'],
  __syscall_open: function(path, flags, varargs) {
    const name = webFiles.lookUp(path);
    if (typeof name == 'number')
      return name;
    const access = flags & {{{ cDefine('O_ACCMODE') }}};
    if (name === null) {
      if (access != {{{ cDefine('O_RDONLY') }}})
        return -{{{ cDefine('EISDIR') }}};
    } else if (!webFiles.files[name]) {
      if (!(flags & {{{ cDefine('O_CREAT') }}}))
        return -{{{ cDefine('ENOENT') }}};
      webFiles.add(name, new Uint8Array(0));
    } else if (flags & {{{ cDefine('O_CREAT') }}} && flags & {{{ cDefine('O_EXCL') }}}) {
      return -{{{ cDefine('EEXIST') }}};
    } else if (flags & {{{ cDefine('O_TRUNC') }}} && access != {{{ cDefine('O_RDONLY') }}}) {
      webFiles.files[name].size = 0;
    }
    let fd = 3;
    while (webFiles.streams[fd])
      ++fd;
    webFiles.streams[fd] = {name: name, position: 0, flags: flags};
    return fd;
  },

  fd_close__deps: ['$webFiles'],
  fd_close: function(fd) {
    if (!webFiles.stream(fd))
      return {{{ cDefine('EBADF') }}};
    webFiles.streams[fd] = undefined;
    return 0;
  },

  fd_read__deps: ['$webFiles'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    const stream = webFiles.stream(fd);
    if (!stream || (stream.flags & {{{ cDefine('O_ACCMODE') }}}) == {{{ cDefine('O_WRONLY') }}})
      return {{{ cDefine('EBADF') }}};
    if (stream.name === null)
      return {{{ cDefine('EISDIR') }}};
    const file = webFiles.files[stream.name];
    let count = 0;
    for (let at = 0; at < iovcnt; ++at) {
      const ptr = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_base, 'i32') }}};
      const len = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_len, 'i32') }}};
      iov += {{{ C_STRUCTS.iovec.__size__ }}};
      const part = Math.max(0, Math.min(len, file.size - stream.position));
      HEAPU8.set(file.bytes.subarray(stream.position, stream.position + part), ptr);
      stream.position += part;
      count += part;
      if (part < len)
        break;
    }
    {{{ makeSetValue('pnum', 0, 'count', 'i32') }}};
    return 0;
  },

  fd_write__deps: ['$webFiles', '$SYSCALLS'],
  fd_write: function(fd, iov, iovcnt, pnum) {
    const stream = webFiles.stream(fd);
    const printed = fd == 1 || fd == 2;
    if (!printed && (!stream || stream.name === null ||
                     (stream.flags & {{{ cDefine('O_ACCMODE') }}}) == {{{ cDefine('O_RDONLY') }}}))
      return {{{ cDefine('EBADF') }}};
    const file = printed ? null : webFiles.files[stream.name];
    if (file && stream.flags & {{{ cDefine('O_APPEND') }}})
      stream.position = file.size;
    let count = 0;
    for (let at = 0; at < iovcnt; ++at) {
      const ptr = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_base, 'i32') }}};
      const len = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_len, 'i32') }}};
      iov += {{{ C_STRUCTS.iovec.__size__ }}};
      if (printed) {
        for (let byte = 0; byte < len; ++byte)
          SYSCALLS.printChar(fd, HEAPU8[ptr + byte]);
      } else {
        const end = stream.position + len;
        if (end > file.bytes.length) {
          const grown = new Uint8Array(Math.max(end, 2 * file.bytes.length));
          grown.set(file.bytes.subarray(0, file.size));
          file.bytes = grown;
        }
        // A write past the end leaves zeros between, as a hole reads.
        if (stream.position > file.size)
          file.bytes.fill(0, file.size, stream.position);
        file.bytes.set(HEAPU8.subarray(ptr, ptr + len), stream.position);
        stream.position = end;
        file.size = Math.max(file.size, end);
      }
      count += len;
    }
    {{{ makeSetValue('pnum', 0, 'count', 'i32') }}};
    return 0;
  },

  fd_seek__deps: ['$webFiles'],
  fd_seek: function(fd, {{{ defineI64Param('offset') }}}, whence, newOffset) {
    {{{ receiveI64ParamAsI32s('offset') }}}
    const stream = webFiles.stream(fd);
    if (!stream)
      return {{{ cDefine('EBADF') }}};
    const offset = offset_high * 0x100000000 + (offset_low >>> 0);
    let from = 0;
    if (whence == {{{ cDefine('SEEK_CUR') }}})
      from = stream.position;
    else if (whence == {{{ cDefine('SEEK_END') }}})
      from = stream.name === null ? 0 : webFiles.files[stream.name].size;
    else if (whence != {{{ cDefine('SEEK_SET') }}})
      return {{{ cDefine('EINVAL') }}};
    if (from + offset < 0)
      return {{{ cDefine('EINVAL') }}};
    stream.position = from + offset;
    {{{ makeSetValue('newOffset', '0', 'stream.position', 'i64') }}};
    return 0;
  },

  __syscall_fstat64__deps: ['$webFiles'],
  __syscall_fstat64: function(fd, buf) {
    const stream = webFiles.stream(fd);
    return stream ? webFiles.writeStat(stream.name, buf) : -{{{ cDefine('EBADF') }}};
  },

  __syscall_stat64__deps: ['$webFiles'],
  __syscall_stat64: function(path, buf) {
    const name = webFiles.lookUp(path);
    return typeof name == 'number' ? name : webFiles.writeStat(name, buf);
  },

  __syscall_lstat64__deps: ['__syscall_stat64'],
  __syscall_lstat64: function(path, buf) {
    return ___syscall_stat64(path, buf);
  },

  // Every name is the folder's or a file's in it, wherever a relative one is looked up from.
  __syscall_fstatat64__deps: ['__syscall_stat64'],
  __syscall_fstatat64: function(dirfd, path, buf, flags) {
    return ___syscall_stat64(path, buf);
  },

  __syscall_fcntl64__deps: ['$webFiles', '$SYSCALLS'],
  __syscall_fcntl64: function(fd, cmd, varargs) {
    SYSCALLS.varargs = varargs;
    const stream = webFiles.stream(fd);
    if (!stream)
      return -{{{ cDefine('EBADF') }}};
    switch (cmd) {
      case {{{ cDefine('F_GETFL') }}}:
        return stream.flags;
      case {{{ cDefine('F_SETFL') }}}:
        stream.flags = (stream.flags & ~{{{ cDefine('O_APPEND') }}}) |
                       (SYSCALLS.get() & {{{ cDefine('O_APPEND') }}});
        return 0;
      case {{{ cDefine('F_GETFD') }}}:
      case {{{ cDefine('F_SETFD') }}}:
        return 0;
      default:
        return -{{{ cDefine('EINVAL') }}};
    }
  },

  // The output and the errors are a terminal, so that the C library hands them over a line at
  // a time; files are none.
  __syscall_ioctl__deps: ['$webFiles'],
  __syscall_ioctl: function(fd, op, varargs) {
    if (op == {{{ cDefine('TIOCGWINSZ') }}} && (fd == 1 || fd == 2))
      return 0;
    return webFiles.stream(fd) || fd < 3 ? -{{{ cDefine('ENOTTY') }}} : -{{{ cDefine('EBADF') }}};
  },
});
