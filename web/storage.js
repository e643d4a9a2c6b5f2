// storage.js -- the page's choices kept on the device, or forgotten where it keeps nothing
export function stored(key) {
    try {
        return localStorage.getItem(key);
    } catch (error) {
        return null;
    }
}

export function store(key, value) {
    try {
        localStorage.setItem(key, value);
    } catch (error) {
        // A page without storage forgets the choice.
    }
}

// The list kept as JSON under `key`; empty when there is none or it is not one.
export function storedList(key) {
    try {
        const list = JSON.parse(stored(key) || '[]');
        return Array.isArray(list) ? list : [];
    } catch (error) {
        return [];
    }
}

// "skyward-0001.rec", "skyward-0002.rec", ...: numbered on from the last one under `key`,
// after 9999 from 1 again.
export function nextNumberedName(key, extension) {
    const number = Number(stored(key) || 0) % 9999 + 1;
    store(key, String(number));
    return 'skyward-' + String(number).padStart(4, '0') + extension;
}
