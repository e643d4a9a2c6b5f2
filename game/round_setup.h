// round_setup.h -- a round's new figures, its briefing screen and the switch to play
#pragma once

struct Game;

// Harder figures for the next round and the rocks placed above the ship.
void setUpRound(Game& game);
// The round's figures on the 640x480 screen, until Enter.
void showBriefing(Game& game);
// Starts the round's clocks and shows the play screen in the title's colours.
void enterPlay(Game& game);
