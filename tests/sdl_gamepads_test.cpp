// sdl_gamepads_test.cpp -- game controllers through SDL's virtual joysticks: their buttons and
// triggers as PC keys, counted over several pads and pads pulled out; and a whole game played
// on a pad in the SDL host
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_flow.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "hosts/sdl/sdl_gamepads.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/machine.h"
#include "tests/game_runs.h"
#include "tests/test_support.h"

namespace {

// A pad with every button of a game controller, plugged in until destroyed.
struct VirtualPad {
    VirtualPad() {
        SDL_VirtualJoystickDesc description{};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        description.naxes = SDL_CONTROLLER_AXIS_MAX;
        description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        description.name = "test pad";
        const int index = SDL_JoystickAttachVirtualEx(&description);
        joystick = SDL_JoystickOpen(index);
        id = SDL_JoystickInstanceID(joystick);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void set(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }
    void setAxis(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
    }
    void unplug() {
        if (!joystick)
            return;
        SDL_JoystickClose(joystick);
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id)
                SDL_JoystickDetachVirtual(index);
        }
        joystick = nullptr;
    }

    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
};

class Gamepads : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        closeGamepads(gamepads);
        SDL_Quit();
    }
    // The key events of every SDL event that has come.
    std::vector<std::string> keys() {
        std::vector<HostEvent> events;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            handleGamepadEvent(gamepads, event, events);
        std::vector<std::string> shown;
        for (const HostEvent& key : events) {
            char text[16];
            std::snprintf(text, sizeof text, "%s %s%02X",
                          key.type == HostEventType::KeyDown ? "down" : "up",
                          key.extended ? "E0 " : "", unsigned(key.scanCode));
            shown.push_back(text);
        }
        return shown;
    }
    // The key events of the SDL events that come next, waiting up to a minute for some.
    std::vector<std::string> keysOnceSome() {
        const Uint64 patience = SDL_GetTicks64() + 60000;
        std::vector<std::string> some = keys();
        while (some.empty() && SDL_GetTicks64() < patience) {
            SDL_Delay(1);
            some = keys();
        }
        return some;
    }

    SdlGamepads gamepads;
};

using Keys = std::vector<std::string>;

TEST_F(Gamepads, ButtonsAreTheirKeys) {
    VirtualPad pad;
    EXPECT_EQ(keys(), Keys{});
    ASSERT_EQ(gamepads.pads.size(), 1u);
    struct Case {
        SDL_GameControllerButton button;
        const char* key;  // "" for a button that gives none
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, "39"},
        {SDL_CONTROLLER_BUTTON_B, "39"},
        {SDL_CONTROLLER_BUTTON_X, "39"},
        {SDL_CONTROLLER_BUTTON_Y, "39"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "39"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "39"},
        {SDL_CONTROLLER_BUTTON_START, "1C"},
        {SDL_CONTROLLER_BUTTON_BACK, "01"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "E0 48"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "E0 50"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "E0 4B"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "E0 4D"},
        {SDL_CONTROLLER_BUTTON_GUIDE, "46"},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, "46"},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "46"},
        {SDL_CONTROLLER_BUTTON_PADDLE1, ""},
        {SDL_CONTROLLER_BUTTON_TOUCHPAD, ""},
    };
    for (const Case& c : cases) {
        pad.set(c.button, true);
        const Keys down = keys();
        pad.set(c.button, false);
        const std::string key = c.key;
        // SDL holds Guide down for a quarter of a second however short the press.
        const Keys up = key.empty() ? keys() : keysOnceSome();
        EXPECT_EQ(down, key.empty() ? Keys{} : Keys{"down " + key}) << int(c.button);
        EXPECT_EQ(up, key.empty() ? Keys{} : Keys{"up " + key}) << int(c.button);
    }
}

// A virtual joystick's axis runs from -32768 to 32767; SDL gives a trigger 0 to 32767 of it.
TEST_F(Gamepads, ATriggerPressesPastAnEighthOfItsTravel) {
    VirtualPad pad;
    keys();
    struct Case {
        SDL_GameControllerAxis axis;
        Sint16 value;
        Keys keys;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768, {}},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -26000, {}},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -20000, {"down 46"}},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, {}},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1000, {"down 46"}},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, {}},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768, {}},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768, {"up 46"}},
    };
    for (const Case& c : cases) {
        pad.setAxis(c.axis, c.value);
        EXPECT_EQ(keys(), c.keys) << int(c.axis) << " at " << c.value;
    }
}

TEST_F(Gamepads, AKeyHeldByButtonsOfOneOrTwoPadsGoesUpWithTheLastAndWithAPadPulledOut) {
    VirtualPad first;
    VirtualPad second;
    keys();
    ASSERT_EQ(gamepads.pads.size(), 2u);
    first.set(SDL_CONTROLLER_BUTTON_A, true);
    first.set(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    EXPECT_EQ(keys(), (Keys{"down 39", "down 39"}));
    first.set(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(keys(), Keys{});
    second.set(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_EQ(keys(), Keys{"down 39"});
    first.set(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    EXPECT_EQ(keys(), Keys{});
    second.set(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(keys(), Keys{"down 1C"});
    second.unplug();
    Keys released = keys();
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (Keys{"up 1C", "up 39"}));
    EXPECT_EQ(gamepads.pads.size(), 1u);
    VirtualPad third;
    keys();
    third.set(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(keys(), Keys{"down 39"});
    EXPECT_EQ(gamepads.pads.size(), 2u);
}

// The SDL host with pad actions, each due once the game has presented so many pictures of a
// width (320 for the title and play, 640 for the text screens) since the one before; at most
// one is done before each pump, so that a press and its release come in two pumps. A quit
// comes when the last is long done, or when the game is stuck, so that the test ends.
//
// The game flies by its clock, so on the window's real clock a slow machine crashes the ship
// in fewer frames than the actions count on. The player keeps a virtual clock instead, as the
// headless host does: a retrace wait jumps to the retrace, an empty wait for input takes a
// millisecond; SDL still does the window and the pads. The game is muted.
class PadPlayer : public Host {
  public:
    struct Action {
        int width;
        int presents;
        std::function<void()> act;
    };
    PadPlayer(Host& host, std::vector<Action> actions)
        : host_(host), actions_(std::move(actions)) {}
    double monotonicSeconds() override { return now_; }
    double timeOfDaySeconds() override { return std::fmod(noon + now_, 24 * 3600.0); }
    void sleepUntil(double when) override { now_ = std::max(now_, when); }
    // The pad's actions come at pumps, not as input the host could wait for. A real
    // millisecond lets SDL's own timers (its Guide release) come on.
    void awaitInput(double until) override {
        constexpr double pollSeconds = 0.001;
        SDL_Delay(1);
        sleepUntil(std::min(until, now_ + pollSeconds));
    }
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override {
        constexpr double patienceAfterTheLast = 10, ceiling = 600;
        if (next_ < actions_.size() && presentsSince_ >= actions_[next_].presents) {
            actions_[next_++].act();
            presentsSince_ = 0;
            lastDoneAt_ = now_;
        }
        host_.pumpEvents(screen, events);
        const bool allDone = next_ == actions_.size();
        if ((allDone && now_ > lastDoneAt_ + patienceAfterTheLast) || now_ > ceiling)
            events.push_back(keyEvent(HostEventType::Quit, 0, false));
    }
    void present(const ScreenView& screen) override {
        if (next_ < actions_.size() && screen.width == actions_[next_].width)
            ++presentsSince_;
        host_.present(screen);
    }
    void playNote(double, double, double) override {}
    void silence() override {}
    size_t actionsDone() const { return next_; }

  private:
    static constexpr double noon = 12 * 3600.0;
    Host& host_;
    std::vector<Action> actions_;
    size_t next_ = 0;
    int presentsSince_ = 0;
    double now_ = 0, lastDoneAt_ = 0;
};

TEST(GamepadGame, APadPlaysTheGameAndIsPulledOutInPlay) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The dummy driver's window never has the focus, and SDL keeps a pad from a program
    // without it.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlSettings settings;
    settings.mute = true;
    Result<std::unique_ptr<Host>> sdl = makeSdlHost(settings);
    ASSERT_TRUE(sdl) << sdl.error();
    auto pad = std::make_unique<VirtualPad>();
    std::unique_ptr<VirtualPad> spare;
    VirtualPad* first = pad.get();
    VirtualPad* second = nullptr;
    // A press once `presents` pictures of `width` were shown, released at the next pump.
    auto tap = [](int width, int presents, SDL_GameControllerButton button,
                  VirtualPad* const* which) {
        return std::vector<PadPlayer::Action>{
            {width, presents, [=] { (*which)->set(button, true); }},
            {0, 0, [=] { (*which)->set(button, false); }}};
    };
    // Guide is any key on the title and queues none, so Start passes the briefing. Play's
    // frames are each a picture of 320 columns, so Back comes at the 140th frame of play.
    std::vector<PadPlayer::Action> actions;
    for (auto part : {tap(320, 1, SDL_CONTROLLER_BUTTON_GUIDE, &first),
                      tap(640, 1, SDL_CONTROLLER_BUTTON_START, &first),
                      tap(320, 30, SDL_CONTROLLER_BUTTON_A, &first),
                      tap(320, 30, SDL_CONTROLLER_BUTTON_A, &first)}) {
        actions.insert(actions.end(), part.begin(), part.end());
    }
    actions.push_back({320, 30, [&] { pad.reset(); }});
    actions.push_back({320, 20, [&] {
                           spare = std::make_unique<VirtualPad>();
                           second = spare.get();
                       }});
    for (auto part : {tap(320, 30, SDL_CONTROLLER_BUTTON_BACK, &second),
                      tap(640, 1, SDL_CONTROLLER_BUTTON_START, &second)}) {
        actions.insert(actions.end(), part.begin(), part.end());
    }
    PadPlayer player(*sdl.value(), actions);
    const std::string folder = testFolder("pad-game");
    const std::string tracePath = folder + "/trace.csv";
    Result<FileHandle> trace = openTrace(tracePath);
    ASSERT_TRUE(trace) << trace.error();
    int status = notEnded;
    {
        Machine pc(player);
        pc.dataFolder = SKYWARD_DATA_DIR;
        Game game(pc);
        game.trace = trace->get();
        status = programEndStatus(pc, [&] {
            writeTraceHeader(game);
            runGame(game);
            endProgram(pc, 0);
        });
    }
    trace->reset();
    EXPECT_EQ(status, 0);
    const std::vector<TraceRow> rows = readTrace(tracePath);
    ASSERT_FALSE(rows.empty()) << "Guide did not pass the title or Start the briefing ("
                               << player.actionsDone() << " pad actions done)";
    const TraceRow& last = rows.back();
    ASSERT_FALSE(last.key != "27" && last.energy <= 0)
        << "the game ended at frame " << last.frame << ", energy " << last.energy
        << ", before the Back press";
    int spaces = 0, climbs = 0;
    for (size_t at = 1; at < rows.size(); ++at) {
        spaces += rows[at].key == "32";
        climbs += rows[at].heading > rows[at - 1].heading;
    }
    EXPECT_EQ(spaces, 2);
    EXPECT_EQ(climbs, 2) << "each A turns the ship once towards 150";
    EXPECT_EQ(last.key, "27") << "Back on the pad plugged in later ends the game";
    EXPECT_GE(last.frame, 140) << "Back came before its 140 frames of play";
}

void pushKeyPress(SDL_Scancode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&event);
}

Uint32 letGoAndPullATrigger(Uint32, void* pad) {
    static_cast<VirtualPad*>(pad)->set(SDL_CONTROLLER_BUTTON_A, false);
    static_cast<VirtualPad*>(pad)->setAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    return 0;
}

// Ends a pause that the trigger did not end, so that the test fails rather than waits.
Uint32 pressY(Uint32, void*) {
    pushKeyPress(SDL_SCANCODE_Y);
    return 0;
}

// A held into a pause and let go in it, then a trigger pulled: the trigger ends the pause and
// reaches nothing.
TEST(GamepadPause, APadsPressInAPauseEndsItAndGoesNowhere) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    SdlSettings settings;
    settings.mute = true;
    Result<std::unique_ptr<Host>> sdl = makeSdlHost(settings);
    ASSERT_TRUE(sdl) << sdl.error();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();
    VirtualPad pad;
    Machine pc(*sdl.value());
    pumpHost(pc);
    pad.set(SDL_CONTROLLER_BUTTON_A, true);
    const Uint64 patience = SDL_GetTicks64() + 60000;
    while (pc.keyboard.presses == 0 && SDL_GetTicks64() < patience) {
        SDL_Delay(1);
        pumpHost(pc);
    }
    ASSERT_EQ(pc.keyboard.presses, 1u) << "A did not reach the machine";
    pushKeyPress(SDL_SCANCODE_PAUSE);
    ASSERT_NE(SDL_AddTimer(100, letGoAndPullATrigger, &pad), 0) << SDL_GetError();
    const SDL_TimerID fallback = SDL_AddTimer(30000, pressY, nullptr);
    pumpHost(pc);
    SDL_RemoveTimer(fallback);
    EXPECT_EQ(pc.keyboard.presses, 1u) << "the trigger reached the machine";
    EXPECT_EQ(pc.keyboard.queue, std::deque<std::string>{" "})
        << "the pause did not end at the trigger";
}

}  // namespace
