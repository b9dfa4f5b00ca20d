// The kinds of doors and bosses. DoorStrength is also the list index of the roster pool record
// that holds that door kind's background pictures.
#pragma once

namespace rotunda {

enum class DoorStrength : int { Fire = 0, Ice = 1, Grass = 2, Electrical = 3, Brick = 4 };

// "Fire", "Ice", "Grass", "Electrical", "Brick"; "Unknown" outside the list.
constexpr const char* NameOf(DoorStrength kind) {
  switch (kind) {
    case DoorStrength::Fire:
      return "Fire";
    case DoorStrength::Ice:
      return "Ice";
    case DoorStrength::Grass:
      return "Grass";
    case DoorStrength::Electrical:
      return "Electrical";
    case DoorStrength::Brick:
      return "Brick";
  }
  return "Unknown";
}

enum class BossStrength : int { Ice = 0, Grass = 1, Electrical = 2, Brick = 3 };

}  // namespace rotunda
