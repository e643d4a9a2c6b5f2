// keyboard_test.cpp -- key texts, the type-ahead queue, the key waits and readLine
#include <gtest/gtest.h>

#include <string>

#include "platform/key_reads.h"
#include "platform/text.h"
#include "platform/vga.h"
#include "tests/test_support.h"

namespace {

// Types on a scripted keyboard and checks what the program reads, and at what machine time. The
// script's keys come due as that time passes, and the reads and waits under test move it on
// themselves, so the tests can state exact times. Texts, queue order, queue limit and key repeat
// are checked through readKey; the waits and readLine build on the same queue. Waits may end up to
// one display refresh late, which is what the tolerances of one refresh period allow for.
constexpr double refreshSlack = 1 / 59.94;

// Keys without a character read as two bytes, a zero and then a code. The zero has to be built by
// count, because a string made from the literal "\0" would be empty.
std::string extended(int code) {
    return std::string(1, '\0') + char(code);
}

// Reads keys until `count` came or a second of empty polls went by.
std::string readKeys(Machine& pc, size_t count) {
    std::string keys;
    // The deadline is in machine time, which empty polls push forward, so the loop ends even when
    // no key comes. The count is in bytes: an extended key makes two.
    const double deadline = machineTime(pc) + 1;
    while (machineTime(pc) < deadline && keys.size() < count)
        keys += readKey(pc);
    return keys;
}

struct KeyCase {
    const char* script;  // what the script types
    std::string text;    // what readKey returns
};

class KeyMapping : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapping, GivesTheKeysText) {
    // The key is due at time 0, so the first read finds it; the closing wait keeps the script from
    // ending during the reads.
    TestMachine machine(std::string(GetParam().script) + "\nwait 1\n");
    EXPECT_EQ(readKey(*machine), GetParam().text);
    EXPECT_EQ(readKey(*machine), "") << "one key, one text";
}

INSTANTIATE_TEST_SUITE_P(
    Keyboard, KeyMapping,
    testing::Values(
        KeyCase{"key a", "a"}, KeyCase{"key A", "A"}, KeyCase{"key 1", "1"}, KeyCase{"key !", "!"},
        KeyCase{"key Enter", "\r"}, KeyCase{"key Escape", "\x1B"}, KeyCase{"key Space", " "},
        KeyCase{"key Backspace", "\b"}, KeyCase{"key Tab", "\t"}, KeyCase{"key Up", extended(72)},
        KeyCase{"key Down", extended(80)}, KeyCase{"key Left", extended(75)},
        KeyCase{"key Right", extended(77)}, KeyCase{"key Home", extended(71)},
        KeyCase{"key End", extended(79)}, KeyCase{"key PgUp", extended(73)},
        KeyCase{"key PgDn", extended(81)}, KeyCase{"key Ins", extended(82)},
        KeyCase{"key Del", extended(83)}, KeyCase{"key F1", extended(59)},
        KeyCase{"key F10", extended(68)}, KeyCase{"key F11", extended(133)},
        KeyCase{"key F12", extended(134)}, KeyCase{"down LCtrl\nkey c\nup LCtrl", "\x03"},
        KeyCase{"down LAlt\nkey x\nup LAlt", extended(0x2D)},
        KeyCase{"down LAlt\nkey Space\nup LAlt", " "},
        KeyCase{"down LCtrl\nkey Enter\nup LCtrl", "\n"},
        KeyCase{"down RShift\nkey 2\nup RShift", "@"}, KeyCase{"key LShift\nkey z", "z"}));

// Keys that no script names, by make code, and keys under CapsLock: what a PC queues for
// them, if anything.
TEST(Keyboard, KeysByMakeCodeGiveWhatAPcQueues) {
    enum class Held { Nothing, Shift, CapsLock, CapsLockAndShift };
    struct Case {
        uint8_t scanCode;
        bool extended;
        std::string text;
        Held held = Held::Nothing;
    };
    // The extended flag is part of the key's identity: 0x37 is the keypad star without it and
    // queues nothing with it. CapsLock and Shift cancel out on a letter, giving "a", while on the
    // 1 key only Shift counts and gives "!".
    const Case cases[] = {
        {0x45, false, ""},                           // NumLock
        {0x46, false, ""},                           // ScrollLock
        {0x3A, false, ""},                           // CapsLock
        {0x4A, false, "-"},                          // keypad minus
        {0x4E, false, "+"},                          // keypad plus
        {0x37, false, "*"},                          // keypad star
        {0x47, false, extended(71)},                 // keypad 7 without NumLock: Home
        {0x4C, false, extended(76)},                 // keypad 5
        {0x53, false, extended(83)},                 // keypad point: Del
        {0x1C, true, "\r"},                          // keypad Enter
        {0x35, true, "/"},                           // keypad slash
        {0x56, false, "\\"},                         // the backslash key of non-US keyboards
        {0x56, false, "|", Held::Shift},             // ... shifted
        {0x54, false, ""},                           // unknown keys
        {0x59, false, ""},                           //
        {0x7F, false, ""},                           //
        {0x37, true, ""},                            // Print Screen
        {0x5B, true, ""},                            // the Windows keys
        {0x5D, true, ""},                            // the menu key
        {0x1D, true, ""},                            // right Ctrl
        {0x1E, false, "A", Held::CapsLock},          // CapsLock turns letters only
        {0x1E, false, "a", Held::CapsLockAndShift},  //
        {0x02, false, "1", Held::CapsLock},          //
        {0x27, false, ";", Held::CapsLock},          //
        {0x02, false, "!", Held::CapsLockAndShift},  //
    };
    for (const Case& c : cases) {
        // A new keyboard for each case, so no held key carries over to the next.
        Keyboard keyboard;
        keyboard.leftShift = c.held == Held::Shift || c.held == Held::CapsLockAndShift;
        keyboard.capsLock = c.held == Held::CapsLock || c.held == Held::CapsLockAndShift;
        EXPECT_EQ(keyText(keyboard, c.scanCode, c.extended), c.text)
            << std::hex << int(c.scanCode) << (c.extended ? " extended" : "") << " held "
            << int(c.held);
    }
}

// The BIOS keyboard table's words (scan code high, character low) for the keys that Shift,
// Ctrl and Alt change otherwise than letters, as the PC's technical reference lists them.
TEST(Keyboard, ControlKeysWithModifiersGiveTheBiosTablesWords) {
    struct Case {
        const char* name;
        uint8_t scanCode;
        bool extended;
        uint16_t plain, shift, ctrl, alt;
    };
    const Case cases[] = {
        {"Escape", 0x01, false, 0x011B, 0x011B, 0x011B, 0x0100},
        {"Backspace", 0x0E, false, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
        {"Tab", 0x0F, false, 0x0F09, 0x0F00, 0x9400, 0xA500},
        {"Enter", 0x1C, false, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
        {"Space", 0x39, false, 0x3920, 0x3920, 0x3920, 0x3920},
        {"keypad Enter", 0x1C, true, 0xE00D, 0xE00D, 0xE00A, 0xA600},
    };
    // The queue's text of a word: its character, or 0 and the scan code when it has none.
    auto text = [](uint16_t word) {
        return (word & 0xFF) != 0 ? std::string(1, char(word & 0xFF)) : extended(word >> 8);
    };
    for (const Case& c : cases) {
        Keyboard keyboard;
        EXPECT_EQ(keyText(keyboard, c.scanCode, c.extended), text(c.plain)) << c.name;
        keyboard.rightShift = true;
        EXPECT_EQ(keyText(keyboard, c.scanCode, c.extended), text(c.shift)) << "Shift+" << c.name;
        keyboard.rightShift = false;
        keyboard.ctrl = true;
        EXPECT_EQ(keyText(keyboard, c.scanCode, c.extended), text(c.ctrl)) << "Ctrl+" << c.name;
        keyboard.alt = true;
        EXPECT_EQ(keyText(keyboard, c.scanCode, c.extended), text(c.alt))
            << "Ctrl+Alt+" << c.name << ": Alt wins";
        keyboard.ctrl = false;
        EXPECT_EQ(keyText(keyboard, c.scanCode, c.extended), text(c.alt)) << "Alt+" << c.name;
    }
}

TEST(Keyboard, ReadKeyNeverWaitsAndKeepsTheOrderOfTyping) {
    TestMachine machine("wait 0.2\nkey q\nkey Up\nkey Enter\nwait 1\n");
    Machine& pc = *machine;
    EXPECT_EQ(readKey(pc), "");
    EXPECT_EQ(machine.host->monotonicSeconds(), 0) << "the first empty poll costs nothing";
    // By now the three keys typed at 0.2 s are waiting together, which is what puts their order to
    // the test.
    waitUntil(pc, 0.5);
    EXPECT_EQ(readKey(pc), "q");
    EXPECT_EQ(readKey(pc), extended(72));
    EXPECT_EQ(readKey(pc), "\r");
    EXPECT_EQ(machine.host->monotonicSeconds(), 0.5) << "reading queued keys takes no time";
}

TEST(Keyboard, TheQueueHoldsFifteenKeys) {
    std::string script;
    const std::string typed = "abcdefghijklmnopqrst";
    for (const char key : typed)
        script += std::string("key ") + key + "\n";
    TestMachine machine(script + "wait 5\n");
    Machine& pc = *machine;
    waitUntil(pc, 0.5);
    // Twenty letters are typed and as many asked for, so readKeys polls on until its deadline to
    // show that nothing more comes. The earliest keys survive and the later ones are lost: with a
    // limit of 15 the result is a to o.
    EXPECT_EQ(readKeys(pc, typed.size()), typed.substr(0, typeAheadLimit));
}

TEST(Keyboard, AHeldKeyRepeatsIntoTheQueue) {
    // The press at 0 s gives one x and the repeats at 0.5, 0.6 and 0.7 s give three more; the
    // release at 0.75 s comes before the next one, hence four.
    TestMachine machine("down x\nwait 0.75\nup x\nwait 5\n");
    Machine& pc = *machine;
    waitUntil(pc, 1.0);
    // The first press, then repeats from 0.5 s every 0.1 s until the release.
    EXPECT_EQ(readKeys(pc, 10), "xxxx");
}

TEST(Keyboard, WaitKeyPressEndsOnTheNextPressAndLeavesItQueued) {
    TestMachine machine("wait 0.1\nkey a\nwait 0.9\nkey b\nwait 1\n");
    Machine& pc = *machine;
    waitUntil(pc, 0.5);
    // A key already in the queue does not end this wait; only a press after the call does, here b
    // at 0.1 + 0.9 = 1.0 s.
    waitKeyPress(pc);
    EXPECT_NEAR(machine.host->monotonicSeconds(), 1.0, 1 / 70.086) << "'a' came before the wait";
    // Keys typed before the wait stay ahead of the one that ended it.
    EXPECT_EQ(readKey(pc), "a");
    EXPECT_EQ(readKey(pc), "b");
}

TEST(Keyboard, TheKeyThatEndsTheWaitIsTheNextOneRead) {
    TestMachine machine("wait 0.4\nkey Enter\nwait 1\n");
    Machine& pc = *machine;
    waitKeyPress(pc);
    EXPECT_NEAR(machine.host->monotonicSeconds(), 0.4, 1 / 70.086);
    EXPECT_EQ(readKey(pc), "\r");
}

TEST(Keyboard, AShiftPressEndsTheWaitButQueuesNothing) {
    TestMachine machine("wait 0.3\nkey RShift\nwait 0.3\nup Space\nwait 1\n");
    Machine& pc = *machine;
    waitKeyPress(pc);
    EXPECT_NEAR(machine.host->monotonicSeconds(), 0.3, 1 / 70.086);
    EXPECT_EQ(readKey(pc), "");
    // What is left of the script is a release at 0.6 s and its end at 1.6 s, so the second wait
    // finishes with the program, with status 0.
    EXPECT_EQ(programEndStatus(pc, [&] { waitKeyPress(pc); }), 0);
    EXPECT_GT(machine.host->monotonicSeconds(), 1.5) << "a release is no press: the script ran out";
}

TEST(Keyboard, EmptyPollsAreAMillisecondApartThenPacedByTheRefresh) {
    TestMachine machine("wait 0.25\nkey k\nwait 1\n");
    Machine& pc = *machine;
    waitUntil(pc, 0.1);
    // The first poll of a run costs nothing, the nine after it 1 ms each ...
    for (int poll = 0; poll < 10; ++poll)
        ASSERT_EQ(readKey(pc), "");
    EXPECT_NEAR(machine.host->monotonicSeconds(), 0.109, 1e-9);
    // ... then each poll waits for the next refresh of the display.
    for (int poll = 0; poll < 3; ++poll) {
        // Taken before the poll, since the poll moves on to that refresh and the field then
        // changes.
        const double refresh = pc.nextRefresh;
        ASSERT_EQ(readKey(pc), "");
        EXPECT_EQ(machine.host->monotonicSeconds(), refresh);
    }
    // A timed wait breaks the run of empty polls, so the count starts again with a free one.
    waitUntil(pc, 0.24);
    EXPECT_EQ(readKey(pc), "") << "after a pause the first empty poll costs nothing";
    EXPECT_NEAR(machine.host->monotonicSeconds(), 0.24, 1e-9);
    // The first poll is free; the second sleeps from 0.2495 to 0.2505 s, and k arrives at 0.25 s
    // in the middle of it.
    waitUntil(pc, 0.2495);
    EXPECT_EQ(readKey(pc), "");
    EXPECT_EQ(readKey(pc), "k") << "a key that comes during a poll's sleep is returned by it";
    EXPECT_NEAR(machine.host->monotonicSeconds(), 0.2505, 1e-9);
}

TEST(Keyboard, FlushEmptiesTheQueue) {
    TestMachine machine("key a\nkey b\nwait 1\n");
    Machine& pc = *machine;
    // Both keys are due at 0 s and nothing has read yet, so the flush must also cover keys that
    // are due but were never polled for.
    flushKeyboard(pc);
    EXPECT_EQ(readKey(pc), "");
}

TEST(Keyboard, ReadLineEchoesEditsAndEndsOnEnter) {
    // Backspace on the empty line and the Up key leave no trace in the result; the second
    // Backspace removes c, so a, b and D remain.
    TestMachine machine(
        "wait 0.1\nkey Backspace\nkey a\nkey b\nkey c\nkey Backspace\nkey Up\nkey D\n"
        "key Enter\nkey z\nwait 1\n");
    Machine& pc = *machine;
    setDisplayMode(pc, Mode640x480x16);
    EXPECT_EQ(readLine(pc, "Picture"), "abD");
    // The "? " after the prompt comes from readLine and is not part of what it returns.
    EXPECT_EQ(textRow(pc, 1), "Picture? abD");
    EXPECT_EQ(pc.vga.text.row, 2);
    EXPECT_EQ(pc.vga.text.column, 1);
    EXPECT_EQ(readKey(pc), "z") << "keys after the Enter stay queued";
}

TEST(Keyboard, ReadLineBackspaceGoesBackOverALineWrap) {
    // "? " and 38 letters fill the 40-column row; the 39th wraps to the next row.
    std::string script = "wait 0.1\n";
    // The pauses let readLine drain the queue between keys; 38 keys at once would overrun it and
    // some would be lost.
    for (int key = 0; key < 38; ++key)
        script += "key x\nwait 0.01\n";
    // The first Backspace removes y from row 2, the second steps back to column 40 of row 1 and
    // removes the last x, and w takes its place: 37 x and a w.
    script += "key y\nkey Backspace\nkey Backspace\nkey w\nkey Enter\nwait 1\n";
    TestMachine machine(script);
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    EXPECT_EQ(readLine(pc, ""), std::string(37, 'x') + "w");
    EXPECT_EQ(textRow(pc, 1), "? " + std::string(37, 'x') + "w");
    EXPECT_EQ(textRow(pc, 2), "");
    // The line fills row 1 to its last column, yet Enter leaves the cursor on row 2, without
    // skipping a row.
    EXPECT_EQ(pc.vga.text.row, 2);
}

TEST(Keyboard, TheEndOfTheScriptEndsAWait) {
    TestMachine machine("wait 0.5\n");
    EXPECT_EQ(programEndStatus(*machine, [&] { waitKeyPress(*machine); }), 0);
    EXPECT_NEAR(machine.host->monotonicSeconds(), 0.5, refreshSlack);
}

}  // namespace
