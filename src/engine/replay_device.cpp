/*
 * Stands between the game and the real device. Clock readings and URL results go through the
 * session one call at a time: noted while recording, taken back by kind while playing, with the
 * real clock as the fallback when no reading is left. The lasting facts come by index from the
 * session's list, if it has one.
 */
#include "engine/replay_device.h"

#include <bit>
#include <cstdint>
#include <stdexcept>

#include "engine/replay_session.h"

namespace rotunda {

std::vector<std::string> ReplayDevice::Facts(const Device& device) {
  std::vector<std::string> facts(kFactCount);
  facts[kLanguage] = device.Language();
  facts[kPlatform] = device.Platform();
  facts[kModel] = device.Model();
  facts[kOperatingSystem] = device.OperatingSystem();
  facts[kUniqueIdentifier] = device.UniqueIdentifier();
  // The float's bits as a decimal number, which keeps the level exact: 1.0 becomes "1065353216".
  facts[kBattery] = std::to_string(std::bit_cast<std::uint32_t>(device.BatteryLevel()));
  facts[kRegion] = device.Region();
  return facts;
}

std::string ReplayDevice::Fact(FactIndex fact, std::string (Device::*read)() const) const {
  const std::vector<std::string>* facts = session_.deviceFacts();
  // A list of any other length than seven cannot be matched to the indices, so the real device
  // answers.
  if (facts && facts->size() == kFactCount) return (*facts)[fact];
  return (inner_.*read)();
}

float ReplayDevice::BatteryLevel() const {
  const std::vector<std::string>* facts = session_.deviceFacts();
  if (!facts || facts->size() != kFactCount) return inner_.BatteryLevel();
  try {
    return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul((*facts)[kBattery])));
  } catch (const std::exception&) {
    // Text that is no number makes stoul throw and ends here.
    return -1.0f;  // unknown, as a device may say
  }
}

DateTime ReplayDevice::Clock(bool local) const {
  const auto kind = local ? ReplayAnswer::Kind::LocalNow : ReplayAnswer::Kind::UtcNow;
  if (session_.playing()) {
    if (auto a = session_.Take(kind)) return a->time;
    return local ? inner_.LocalNow() : inner_.UtcNow();
  }
  ReplayAnswer a;
  a.kind = kind;
  a.time = local ? inner_.LocalNow() : inner_.UtcNow();
  session_.Note(a);
  return a.time;
}

DateTime ReplayDevice::LocalNow() const { return Clock(true); }
DateTime ReplayDevice::UtcNow() const { return Clock(false); }

double ReplayDevice::TimeSinceStartup() const {
  if (session_.playing()) {
    if (auto a = session_.Take(ReplayAnswer::Kind::SinceStartup)) return a->real;
    return inner_.TimeSinceStartup();
  }
  ReplayAnswer a;
  a.kind = ReplayAnswer::Kind::SinceStartup;
  a.real = inner_.TimeSinceStartup();
  session_.Note(a);
  return a.real;
}

bool ReplayDevice::OpenUrl(const std::string& url) {
  if (session_.playing()) {
    const auto a = session_.Take(ReplayAnswer::Kind::OpenUrl);
    // With no recorded result the game is told that the URL did not open.
    return a && a->flag;
  }
  ReplayAnswer a;
  a.kind = ReplayAnswer::Kind::OpenUrl;
  a.flag = inner_.OpenUrl(url);
  session_.Note(a);
  return a.flag;
}

}  // namespace rotunda
