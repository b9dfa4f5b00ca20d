/*
 * Fills a table of SDL2_mixer function pointers, from a library opened at run time on the desktop
 * or from linked functions in the browser build. Both forms of Load create the object first and
 * bind into it, so a caller gets either a complete table or null. The object also owns the opened
 * library, so the pointers are good only while it lives.
 */
#include "engine/mixer_library.h"

#include <utility>

#ifndef __EMSCRIPTEN__
#include "engine/loaded_library.h"
#endif

namespace rotunda {

MixerLibrary::MixerLibrary(std::string soname) : soname_(std::move(soname)) {}

// Defined here, where LoadedLibrary is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
MixerLibrary::~MixerLibrary() = default;

#ifdef __EMSCRIPTEN__

// Linked statically: the same table, with nothing to load.
std::unique_ptr<MixerLibrary> MixerLibrary::Load(const char* /*soname*/, std::string* /*error*/) {
  // The constructor is private, which std::make_unique cannot reach. soname() then returns this
  // label, not the argument.
  std::unique_ptr<MixerLibrary> mix(new MixerLibrary("SDL2_mixer (linked)"));
  mix->OpenAudio = &Mix_OpenAudio;
  mix->CloseAudio = &Mix_CloseAudio;
  mix->QuerySpec = &Mix_QuerySpec;
  mix->AllocateChannels = &Mix_AllocateChannels;
  mix->QuickLoad_RAW = &Mix_QuickLoad_RAW;
  mix->FreeChunk = &Mix_FreeChunk;
  mix->PlayChannelTimed = &Mix_PlayChannelTimed;
  mix->HaltChannel = &Mix_HaltChannel;
  mix->ExpireChannel = &Mix_ExpireChannel;
  mix->Pause = &Mix_Pause;
  mix->Resume = &Mix_Resume;
  mix->Playing = &Mix_Playing;
  mix->Paused = &Mix_Paused;
  mix->Volume = &Mix_Volume;
  return mix;
}

#else

std::unique_ptr<MixerLibrary> MixerLibrary::Load(const char* soname, std::string* error) {
  // `soname` becomes a std::string here, so it must not be null.
  std::unique_ptr<MixerLibrary> mix(new MixerLibrary(soname));
  mix->library_ = LoadedLibrary::Open(soname, error);
  if (!mix->library_) return nullptr;
  const LoadedLibrary& library = *mix->library_;
  // The chain stops at the first function that fails to bind, so no later Bind can overwrite its
  // message in `error`: if Mix_Pause is missing, Mix_Resume is not tried.
  const bool bound = library.Bind(mix->OpenAudio, "Mix_OpenAudio", error) &&
                     library.Bind(mix->CloseAudio, "Mix_CloseAudio", error) &&
                     library.Bind(mix->QuerySpec, "Mix_QuerySpec", error) &&
                     library.Bind(mix->AllocateChannels, "Mix_AllocateChannels", error) &&
                     library.Bind(mix->QuickLoad_RAW, "Mix_QuickLoad_RAW", error) &&
                     library.Bind(mix->FreeChunk, "Mix_FreeChunk", error) &&
                     library.Bind(mix->PlayChannelTimed, "Mix_PlayChannelTimed", error) &&
                     library.Bind(mix->HaltChannel, "Mix_HaltChannel", error) &&
                     library.Bind(mix->ExpireChannel, "Mix_ExpireChannel", error) &&
                     library.Bind(mix->Pause, "Mix_Pause", error) &&
                     library.Bind(mix->Resume, "Mix_Resume", error) &&
                     library.Bind(mix->Playing, "Mix_Playing", error) &&
                     library.Bind(mix->Paused, "Mix_Paused", error) &&
                     library.Bind(mix->Volume, "Mix_Volume", error);
  // Returning here destroys `mix`, and the LoadedLibrary it owns goes with it.
  if (!bound) return nullptr;
  return mix;
}

#endif

}  // namespace rotunda
