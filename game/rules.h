// rules.h -- the version of the game's rules, which a recording names as the game it was played on
#pragma once

// Goes up only when a change makes some recording replay otherwise: a new rules version is a
// new game, and this program keeps playing every older one it ever had.
inline constexpr int gameRulesVersion = 1;
