// QuillonAnalytics: the game's own analytics channel. Every reported moment becomes one record,
// completed with the game's and the device's facts, written as compact JSON and posted alone to
// the analytics endpoint; nothing is queued, kept or retried, and no frame waits for an answer.
// It also makes the player's identity string once, on the first start, and keeps it under
// "PlayerGUID". QuillonEvent sends a record configured in the scene.
//
// [x] start-up: the stored identity and GameOpened, or a new identity, saved at once, and
//     GameInstalled; the first record goes out before any first frame
// [x] the identity string's fifteen pieces (08:00 epoch, halves to even, upper-case hexadecimal,
//     two's complement below zero)
// [x] the body member for member in declaration order, EventType as a number
// [x] one POST per record with the two JSON headers; the reply's size logged, a network error
//     logged; the counts of records sent, answered and failed for the run report
// [x] the endpoint from the setting "analytics.url": https://, or plain http:// on loopback only
// [ ] retries, a queue, records kept across launches (by design: fire and forget)
// [ ] the device culture's decimal separator: float texts always use '.'
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/scene.h"

namespace rotunda {

class Device;
class Log;

class QuillonAnalytics : public Component {
 public:
  // The kind of a record, sent as its number.
  enum class EventName {
    GameInstalled = 0,  // start-up, first start
    GameOpened = 1,     // start-up, later starts
    ItemPurchased = 2,
    InterstitialAD = 3,
    RewardedADCompleted = 4,
    GameOver = 5,
    GameStart = 6,  // no sender in code; for scene-configured records
    LevelUp = 7,    // no sender in code; for scene-configured records
    LevelCompleted = 8,
    PrivacyPolicyAccepted = 9,
    CustomEvent = 10,  // no sender in code; for scene-configured records
    GameRated = 11,
    GiftClaimed = 12,
    CharacterUnlocked = 13,
  };

  // One record. Callers set EventType and append eventParams; UpdateValues fills the rest. The
  // members are in the order of the JSON body.
  struct QuillonGenericEvent {
    struct EventParams {
      std::string Key;
      std::string Value;  // numbers as their decimal text
      friend bool operator==(const EventParams&, const EventParams&) = default;
    };

    std::string GameName;  // the product name
    std::string DeviceID;  // QuillonAnalytics::playerGUID
    EventName EventType = EventName::GameInstalled;
    std::string EventNameString;  // the name of EventType, "GameOver"
    std::string GameVersion;      // version "." build identifier
    std::string BatteryLevel;     // 0..1 as float text; "-1" when the device has no reading
    std::string Country;          // the display name of the device's region
    std::vector<EventParams> eventParams;  // in the order added

    // Overwrites every field but EventType and eventParams, so a record sent again carries
    // fresh values.
    void UpdateValues(const Device& device);
    // The body: no whitespace, standard escaping; text that is not valid UTF-8 has its bad bytes
    // replaced by U+FFFD rather than failing the record.
    std::string ToJson() const;
  };

  static constexpr const char* kEndpointSetting =
      "analytics.url";  // path /default/QuillonAnalytics

  static QuillonAnalytics* instance;  // set at creation; cleared when that component goes
  static std::string playerGUID;      // the player's identity string, set at start-up

  // Counts for the run report; a record made while the upload is off counts in none.
  int eventsSent = 0;      // POSTs started
  int eventsAnswered = 0;  // replies of any HTTP status
  int eventsFailed = 0;    // network errors

  ~QuillonAnalytics() override;

  void Awake() override;  // start-up: the identity and the first record

  // Completes the record, writes its body and starts one upload on `instance`; returns at once.
  // Without an instance (a scene without analytics) nothing is sent.
  static void TriggerEvent(QuillonGenericEvent& eventClass);
  static void TriggerEvent(QuillonGenericEvent&& eventClass) { TriggerEvent(eventClass); }

  // Makes a new identity string from the device's facts, logs it, stores it in playerGUID and
  // returns it. It is not saved here.
  static std::string GetUniqueID(const Device& device, Log* log);

  // The upload of one body: the POST, then the wait for its end across frames.
  Routine SendMessageToServerlessAsync(std::string message);

  static std::string NameOf(EventName name);  // "GameOver"; a number outside the list as digits

  // Whether the upload runs: the endpoint's URL, or none while it is off.
  const std::optional<std::string>& endpoint() const { return endpoint_; }

 private:
  // Reads and checks analytics.url, saying once in the log why the upload is off.
  void ResolveEndpoint();

  std::optional<std::string> endpoint_;
};

// A record configured in the scene, sent before its first frame (OnStart) or when the scene
// calls TriggerEvent (OnCall). The same record is sent each time, refreshed.
class QuillonEvent : public Component {
 public:
  enum class Trigger { OnStart = 0, OnCall = 1 };

  Trigger QuillonEventTrigger = Trigger::OnStart;
  QuillonAnalytics::QuillonGenericEvent quillonEvent;  // EventType and eventParams from the scene

  void Start() override;
  void TriggerEvent();
};

// The shortest text that reads back as the same 32-bit float, with '.' as the separator: 0.85f
// gives "0.85", -1 gives "-1", 2.5 gives "2.5". Battery levels and star ratings use it.
std::string FloatText(float value);

// The English display name of a region code ("GB" gives "United Kingdom"); a code outside the
// table comes back as it is.
std::string RegionDisplayName(std::string_view regionCode);

// Whether `url` may carry records: https://, or http:// to 127.0.0.1, localhost or [::1] only,
// since the records carry the player's identity.
bool IsAllowedEndpoint(std::string_view url);

}  // namespace rotunda
