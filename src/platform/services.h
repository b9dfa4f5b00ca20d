// The services a scene gives its components. Set by the program's assembly; none is owned here.
#pragma once

namespace rotunda {

class AdMediation;
class Attribution;
class CameraShake;
class Device;
class EventAnalytics;
class Haptics;
class Input;
class Log;
class Preferences;
class PushMessaging;
class Random;
class RateUsDialog;
class RemoteSettings;
class RunEvents;
class ServiceSettings;
class WebRequests;

struct Services {
  Log* log = nullptr;                        // not owned
  Random* random = nullptr;                  // not owned
  Input* input = nullptr;                    // not owned
  Preferences* preferences = nullptr;        // not owned
  RemoteSettings* remoteSettings = nullptr;  // not owned
  Device* device = nullptr;                  // not owned
  WebRequests* webRequests = nullptr;        // not owned
  AdMediation* adMediation = nullptr;        // not owned
  Attribution* attribution = nullptr;        // not owned
  PushMessaging* pushMessaging = nullptr;    // not owned
  EventAnalytics* eventAnalytics = nullptr;  // not owned
  CameraShake* cameraShake = nullptr;        // not owned
  Haptics* haptics = nullptr;                // not owned
  RateUsDialog* rateUs = nullptr;            // not owned
  ServiceSettings* settings = nullptr;       // not owned; URLs, SDK keys, stand-in behaviour
  RunEvents* runEvents = nullptr;            // not owned; none: what happens in runs is untold
};

}  // namespace rotunda
