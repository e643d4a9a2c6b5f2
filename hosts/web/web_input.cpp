// web_input.cpp -- the HTML5 API's key, touch and mouse handlers and the gamepad readings
#include "hosts/web/web_input.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "hosts/common/key_table.h"
#include "hosts/common/pause_rule.h"
#include "hosts/common/standard_gamepad.h"
#include "hosts/web/web_audio.h"
#include "hosts/web/web_bridge.h"
#include "hosts/web/web_clock.h"
#include "hosts/web/web_video.h"
#include "platform/pc_scan_codes.h"

namespace {

// The gamepads are read about once a 320x200 refresh.
constexpr double padReadingSeconds = 1.0 / 120;
constexpr PcKey spaceKey{scanSpace, false}, enterKey{scanEnter, false},
    escapeKey{scanEscape, false};

// A held key's auto-repeat, as a keyboard's: the first after half a second, then ten a second.
constexpr double repeatDelaySeconds = 0.5, repeatSeconds = 0.1;
constexpr double never = std::numeric_limits<double>::infinity();

// What a touch or a left click on an element presses, and whether it repeats while held.
struct Tap {
    const char* target;
    PcKey key;
    bool repeats;
};

constexpr Tap taps[webTapCount] = {
    {"#picture", spaceKey, true},
    {"#enter-button", enterKey, false},
    {"#escape-button", escapeKey, false},
};

WebInput& inputOf(void* data) {
    return *static_cast<WebInput*>(data);
}

bool browserKeeps(const EmscriptenKeyboardEvent& key) {
    const std::string_view code = key.code;
    const bool functionKey = code.size() >= 2 && code[0] == 'F' && code != "F12";
    return key.ctrlKey || key.altKey || key.metaKey || functionKey;
}

void actOn(HostShortcut shortcut, WebInput& input) {
    switch (shortcut) {
        case HostShortcut::Screenshot:
            input.screenshotWanted = true;
            break;
        case HostShortcut::ToggleFullscreen:
            toggleWebFullscreen();
            break;
        case HostShortcut::None:
            break;
    }
}

void pushEvent(WebInput& input, const HostEvent& event) {
    input.pending.push_back(event);
    webInputCame();
}

// A key's code or a tap's target as the pause rule's source: its FNV-1a hash, which keeps
// the few dozen names a page sees apart.
PauseSource pauseSourceOf(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

// The pause rule on the page's clock, which the page's Pause button also pauses and resumes;
// true when the input is kept from the program.
bool pauseTakes(WebInput& input, PauseInput pauseInput) {
    input.pause.state = webPaused() ? PauseState::ByPlayer : PauseState::Running;
    const PauseVerdict verdict = takePauseInput(input.pause, pauseInput);
    if (verdict.change == PauseChange::Pause)
        webPause();
    if (verdict.change == PauseChange::Resume)
        webResume();
    return !verdict.toGame;
}

bool pauseTakes(WebInput& input, std::string_view name, bool down, bool repeat) {
    const PauseMove move = !down    ? PauseMove::Release
                           : repeat ? PauseMove::Repeat
                                    : PauseMove::Press;
    return pauseTakes(input, {move, pauseSourceOf(name), name == "Pause"});
}

EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void* data) {
    pauseTakes(inputOf(data), {PauseMove::FocusLoss});
    return false;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* key, void* data) {
    WebInput& input = inputOf(data);
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    wakeWebAudio();
    if (pauseTakes(input, key->code, down, key->repeat))
        return true;
    const PcKey pc = pcKeyForCode(key->code);
    // F11 is the browser's own fullscreen: it reaches neither the program nor the page.
    if (pc.scanCode == 0 || std::string_view(key->code) == "F11")
        return false;
    const KeyRoute route = routeKey(input.shortcutKeys, pc, down, key->repeat, key->altKey);
    actOn(route.shortcut, input);
    if (!route.toProgram)
        return true;
    pushEvent(input, keyEvent(down ? HostEventType::KeyDown : HostEventType::KeyUp, pc.scanCode,
                              pc.extended, down && key->repeat));
    return !browserKeeps(*key);
}

bool tapHeld(const TapHold& hold) {
    return !hold.fingers.empty() || hold.mouse;
}

template <int tap>
void pressTap(WebInput& input, bool down, bool repeat) {
    wakeWebAudio();
    if (pauseTakes(input, taps[tap].target, down, repeat))
        return;
    const PcKey key = taps[tap].key;
    pushEvent(input, keyEvent(down ? HostEventType::KeyDown : HostEventType::KeyUp, key.scanCode,
                              key.extended, repeat));
}

// The key goes down with the first finger or the mouse button on the target and up with the
// last to let go, as one key held.
template <int tap>
void holdChanged(WebInput& input, bool wasHeld) {
    TapHold& hold = input.taps[tap];
    const bool held = tapHeld(hold);
    if (held == wasHeld)
        return;
    hold.nextRepeat = held && taps[tap].repeats ? webClockSeconds() + repeatDelaySeconds : never;
    pressTap<tap>(input, held, false);
}

bool insideTarget(const char* target, const EmscriptenTouchPoint& point) {
    double width = 0, height = 0;
    emscripten_get_element_css_size(target, &width, &height);
    return point.targetX >= 0 && point.targetY >= 0 && point.targetX < width &&
           point.targetY < height;
}

bool holds(const TapHold& hold, long finger) {
    return std::find(hold.fingers.begin(), hold.fingers.end(), finger) != hold.fingers.end();
}

// A finger that starts on the target holds its key; one that ends, is cancelled or moves off
// the target lets go. Taken from the page, so no double-tap zoom, no scrolling and no mouse
// events after it.
template <int tap>
EM_BOOL onTouch(int type, const EmscriptenTouchEvent* touch, void* data) {
    WebInput& input = inputOf(data);
    TapHold& hold = input.taps[tap];
    const bool wasHeld = tapHeld(hold);
    for (int at = 0; at < touch->numTouches; ++at) {
        const EmscriptenTouchPoint& point = touch->touches[at];
        if (!point.isChanged)
            continue;
        const bool moved = type == EMSCRIPTEN_EVENT_TOUCHMOVE;
        const bool staysOn =
            type == EMSCRIPTEN_EVENT_TOUCHSTART ||
            (moved && holds(hold, point.identifier) && insideTarget(taps[tap].target, point));
        std::erase(hold.fingers, point.identifier);
        if (staysOn)
            hold.fingers.push_back(point.identifier);
    }
    holdChanged<tap>(input, wasHeld);
    return true;
}

template <int tap>
EM_BOOL onMouse(int type, const EmscriptenMouseEvent* mouse, void* data) {
    if (mouse->button != 0)
        return false;
    WebInput& input = inputOf(data);
    const bool wasHeld = tapHeld(input.taps[tap]);
    input.taps[tap].mouse = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    holdChanged<tap>(input, wasHeld);
    return true;
}

template <int tap>
void listenToTap(WebInput& input) {
    const char* target = taps[tap].target;
    emscripten_set_touchstart_callback(target, &input, false, &onTouch<tap>);
    emscripten_set_touchend_callback(target, &input, false, &onTouch<tap>);
    emscripten_set_touchcancel_callback(target, &input, false, &onTouch<tap>);
    emscripten_set_touchmove_callback(target, &input, false, &onTouch<tap>);
    emscripten_set_mousedown_callback(target, &input, false, &onMouse<tap>);
    emscripten_set_mouseup_callback(target, &input, false, &onMouse<tap>);
    emscripten_set_mouseleave_callback(target, &input, false, &onMouse<tap>);
}

// A held tap's key repeats as a held key does; a repeat that is late comes once, not as many
// as were missed, as a keyboard's.
template <int tap>
void repeatHeldTap(WebInput& input, double now, std::vector<HostEvent>& events) {
    TapHold& hold = input.taps[tap];
    if (!tapHeld(hold) || now < hold.nextRepeat)
        return;
    hold.nextRepeat = std::max(hold.nextRepeat + repeatSeconds, now);
    pressTap<tap>(input, true, true);
    events.insert(events.end(), input.pending.begin(), input.pending.end());
    input.pending.clear();
}

EM_BOOL onFullscreenButton(int, const EmscriptenMouseEvent*, void*) {
    toggleWebFullscreen();
    return true;
}

// The page's Pause button is the Pause key of a screen without keys.
EM_BOOL onPauseButton(int, const EmscriptenMouseEvent*, void* data) {
    pauseTakes(inputOf(data), {PauseMove::Press, pauseSourceOf("#pause-button"), true});
    return true;
}

EM_BOOL onScreenshotButton(int, const EmscriptenMouseEvent*, void* data) {
    inputOf(data).screenshotWanted = true;
    return true;
}

// The buttons of pad `index` that are down now; none for a pad that is not there.
PadHeld padButtonsDown(int index) {
    PadHeld down;
    EmscriptenGamepadEvent pad;
    if (emscripten_get_gamepad_status(index, &pad) != EMSCRIPTEN_RESULT_SUCCESS || !pad.connected)
        return down;
    for (int at = 0; at < std::min(pad.numButtons, standardButtonCount); ++at) {
        if (pad.digitalButton[at])
            down.set(size_t(*standardPadButton(at)));
    }
    return down;
}

int padsToRead() {
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS)
        return 0;
    return std::min(emscripten_get_num_gamepads(), webGamepadCount);
}

// The buttons of every pad held now are the game's no longer, nor are their releases.
void keepHeldButtons(WebInput& input) {
    const int count = padsToRead();
    for (int index = 0; index < count; ++index)
        input.kept[size_t(index)] = padButtonsDown(index);
}

// A wait for input goes on reading the pads from now on.
EM_BOOL onGamepadConnected(int, const EmscriptenGamepadEvent*, void* data) {
    WebInput& input = inputOf(data);
    input.padConnected = true;
    if (jsStartTookPadPress())
        keepHeldButtons(input);
    webInputCame();
    return false;
}

void readGamepads(WebInput& input, std::vector<HostEvent>& events) {
    if (!input.padConnected)
        return;
    const int count = padsToRead();
    for (int index = 0; index < count; ++index) {
        const PadHeld down = padButtonsDown(index);
        PadHeld& kept = input.kept[size_t(index)];
        kept &= down;
        readPadButtons(input.padCounter, input.pads[size_t(index)], down & ~kept, events);
    }
}

}  // namespace

void listenToPage(WebInput& input) {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &input, true, &onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &input, true, &onKey);
    listenToTap<0>(input);
    listenToTap<1>(input);
    listenToTap<2>(input);
    emscripten_set_click_callback("#fullscreen-button", &input, false, &onFullscreenButton);
    emscripten_set_click_callback("#screenshot-button", &input, false, &onScreenshotButton);
    emscripten_set_click_callback("#pause-button", &input, false, &onPauseButton);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &input, false, &onBlur);
}

void listenToPads(WebInput& input) {
    emscripten_set_gamepadconnected_callback(&input, false, &onGamepadConnected);
}

void forgetWebEvents(WebInput& input) {
    input.pending.clear();
    input.nextPadReading = 0;
    if (input.padConnected)
        keepHeldButtons(input);
    std::vector<HostEvent> dropped;
    readGamepads(input, dropped);
}

double nextWebInputDue(const WebInput& input) {
    double due = input.padConnected ? input.nextPadReading : never;
    for (const TapHold& hold : input.taps) {
        if (tapHeld(hold))
            due = std::min(due, hold.nextRepeat);
    }
    return due;
}

void takeWebEvents(WebInput& input, double now, std::vector<HostEvent>& events) {
    events.insert(events.end(), input.pending.begin(), input.pending.end());
    input.pending.clear();
    repeatHeldTap<0>(input, now, events);
    repeatHeldTap<1>(input, now, events);
    repeatHeldTap<2>(input, now, events);
    if (now < input.nextPadReading)
        return;
    input.nextPadReading = now + padReadingSeconds;
    readGamepads(input, events);
}

void askWebProgramToEnd(WebInput& input) {
    pauseTakes(input, {PauseMove::Quit});
    pushEvent(input, keyEvent(HostEventType::Quit, 0, false));
}
