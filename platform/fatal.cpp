// fatal.cpp -- raising the fatal error and the program's end
#include "platform/fatal.h"

void fatalError(Machine&, std::string_view message, SourcePlace where) {
    throw FatalError{std::string(message), where};
}

void endProgram(Machine&, int status) {
    throw ProgramEnd{status};
}
