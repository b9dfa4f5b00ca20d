// The game's procedural art: every picture is drawn by our own code the first time it is shown.
// Flat vector shapes with soft shading; each door kind has a colour family and an icon (flame,
// crystal, leaf, bolt, bricks); characters are round creatures whose outline and ornaments show
// their rarity.
#pragma once

#include <array>
#include <string>

#include "platform/painter.h"

namespace rotunda {

extern const std::array<const char*, 5> kPoolNames;      // "Legendary" .. "Secret", pool order
extern const std::array<const char*, 5> kDoorKindNames;  // "fire" .. "brick", DoorStrength order

std::string CharacterPictureName(int rarity, int index);  // rarity in pool order
std::string DoorPictureName(int kind);
std::string BackgroundPictureName(int kind, int variant);  // two variants per kind

std::string LockedPictureName(int rarity);  // a catalogue entry not yet unlocked

extern const std::array<const char*, 4> kBossPoolNames;  // "common" .. "secret"
std::string BossPictureName(int pool, int index);
// A boss's picture: pool 0..3, element by BossStrength (ice, grass, electrical, brick).
void AddBossPictures(PictureLibrary& pictures, int pool, int index, int element);

void AddGamePictures(PictureLibrary& pictures);

}  // namespace rotunda
