#pragma once
// Textures live in engine/assets (bundles load them); this is the render-side name for them.
#include "engine/assets/Texture2D.h"
