// The services a scene gives its components. Set by the program's assembly; none is owned here.
#pragma once

namespace rotunda {

class Device;
class Input;
class Log;
class Preferences;
class Random;
class RemoteSettings;

struct Services {
  Log* log = nullptr;                        // not owned
  Random* random = nullptr;                  // not owned
  Input* input = nullptr;                    // not owned
  Preferences* preferences = nullptr;        // not owned
  RemoteSettings* remoteSettings = nullptr;  // not owned
  Device* device = nullptr;                  // not owned
};

}  // namespace rotunda
