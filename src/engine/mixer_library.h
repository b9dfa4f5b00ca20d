// The SDL2_mixer functions the audio mixer calls, as a table. On the desktop the library is opened
// when the sound device opens, not at the program's start: it brings fourteen libraries that
// nothing else in the game needs (a synthesiser, JACK, readline, module and Ogg decoders), which
// every start would map and bind before the first frame, and a session without sound would keep.
// The browser build links SDL2_mixer and fills the same table with the linked functions.
#pragma once

#include <SDL2/SDL_mixer.h>

#include <memory>
#include <string>

namespace rotunda {

class LoadedLibrary;

class MixerLibrary {
 public:
  static constexpr const char* kSoname = "libSDL2_mixer-2.0.so.0";

  // The table with every function bound; nullptr with `error` set (naming the library, and the
  // function when one is missing) when it cannot be had. `soname` is ignored in the browser.
  static std::unique_ptr<MixerLibrary> Load(const char* soname, std::string* error);
  ~MixerLibrary();  // unloads the library: nothing may call through the table after
  MixerLibrary(const MixerLibrary&) = delete;
  MixerLibrary& operator=(const MixerLibrary&) = delete;

  const std::string& soname() const { return soname_; }

  // Named as SDL2_mixer names them, without "Mix_". Mix_PlayChannel is a macro over
  // PlayChannelTimed (ticks -1); Mix_GetError is SDL_GetError, which SDL2 itself gives.
  decltype(&Mix_OpenAudio) OpenAudio = nullptr;
  decltype(&Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&Mix_QuerySpec) QuerySpec = nullptr;
  decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
  decltype(&Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
  decltype(&Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&Mix_ExpireChannel) ExpireChannel = nullptr;
  decltype(&Mix_Pause) Pause = nullptr;
  decltype(&Mix_Resume) Resume = nullptr;
  decltype(&Mix_Playing) Playing = nullptr;
  decltype(&Mix_Paused) Paused = nullptr;
  decltype(&Mix_Volume) Volume = nullptr;

 private:
  explicit MixerLibrary(std::string soname);

  std::string soname_;
#ifndef __EMSCRIPTEN__
  std::unique_ptr<LoadedLibrary> library_;  // owned; closed last, after the table's last use
#endif
};

}  // namespace rotunda
