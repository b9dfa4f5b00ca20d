// The kinds of doors and bosses. DoorStrength is also the list index of the roster pool record
// that holds that door kind's background pictures.
#pragma once

namespace rotunda {

enum class DoorStrength : int { Fire = 0, Ice = 1, Grass = 2, Electrical = 3, Brick = 4 };

enum class BossStrength : int { Ice = 0, Grass = 1, Electrical = 2, Brick = 3 };

}  // namespace rotunda
