// web_bridge.h -- the program's calls to the page, by the names that web/bridge.js lists
//
// Each goes to Module: an event that any part of the page may listen to, or a value it reads.
// The program's own objects on Module (the clock, the speaker, the screen, the folder) are set
// by their host files.
#pragma once

struct Game;
struct Machine;
struct WebVideo;

extern "C" {
// Shows the end and its status, and sleeps until the player asks to play again (0) or to
// watch the recording the page put in the folder (1).
int jsOfferPlayAgain(int status);
// A watched replay begins: the recording's clock goes from `first` to `last`.
void jsReplayStarted(double first, double last);
// A watched replay has ended with `status`, or was refused; `message` says why, in the
// program's words (empty for a whole game).
void jsReplayEnded(int status, const char* message);
// Lets the page offer the recording at `path`, which a game has begun to write.
void jsRecordingStarted(const char* path);
// Tells the page that a game is about to start, and sleeps until it has opened the game's
// session: the time of day its clock starts at, in hundredths, or -1 for none (no board).
int jsGameStarting();
// Tells the page which machine and game are running, for its questions (null, 0 in
// JavaScript, when none is).
void jsShowMachine(Machine* pc);
void jsShowGame(Game* game);
// Hands a question's answer to the page.
void jsAnswer(const char* text);
// Hands the page the picture's place in #stage and the size of #picture, the screen enlarged
// by nearest neighbour, in device pixels; the page keeps `video` to fit it again.
void jsPlacePicture(const WebVideo* video, int x, int y, int width, int height, int enlargedWidth,
                    int enlargedHeight, double ratio);
// Whether the page's start layer took the press that made the browser tell of a pad; asked
// once for each pad told of.
bool jsStartTookPadPress();
}
