// The game's procedural art: every picture is drawn by our own code the first time it is shown.
// Flat vector shapes with soft shading; each door kind has a colour family and an icon (flame,
// crystal, leaf, bolt, bricks); characters are round creatures whose outline and ornaments show
// their rarity.
#pragma once

#include <array>
#include <string>

#include "platform/painter.h"

namespace rotunda {

extern const std::array<const char*, 5> kPoolNames;     // "Legendary" .. "Secret", pool order
extern const std::array<const char*, 5> kDoorKindNames;  // "fire" .. "brick", DoorStrength order

std::string CharacterPictureName(int rarity, int index);  // rarity in pool order
std::string DoorPictureName(int kind);
std::string BackgroundPictureName(int kind, int variant);  // two variants per kind

void AddGamePictures(PictureLibrary& pictures);

}  // namespace rotunda
