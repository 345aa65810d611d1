// What the frame benchmarks share: the screen that drew a pass, and a percentile of samples.
#pragma once

#include "app/states.h"
#include "game/jeu.h"
#include "scores/hi_scores.h"

#include <algorithm>
#include <string>
#include <vector>

// The screen that drew the frame.
inline std::string screen_name()
{
    switch (stateID) {
    case STATE_INTRO:
        return "intro";
    case STATE_AIDE:
        return "help";
    case STATE_MENU:
        return "menu";
    case STATE_JEU:
        return static_cast<jeu*>(currentState)->regles().game_over ? "game over" : "game";
    case STATE_HI_SCORES:
        return static_cast<hi_scores*>(currentState)->entering_name() ? "name entry" : "table";
    default:
        return "other";
    }
}

// The q-quantile (0 to 1) of the samples, the nearest rank.
inline double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(q * (v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}
