// The noise current sources of the semiconductor kinds (diodes, bipolar
// transistors, JFETs and GaAsFETs), from the values
// their loads kept at the bias point. Installed once at start-up beside their
// AC loads (devices/loads.cpp).
#pragma once

#include <cstdint>

#include "engine/noise.h"

NoiseKindSources& DiodeNoiseSources();
NoiseKindSources& BipolarNoiseSources();
NoiseKindSources& JfetNoiseSources();
NoiseKindSources& GaasfetNoiseSources();
