#include "engine/replay_device.h"

#include "engine/replay_session.h"

namespace rotunda {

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
    return a && a->flag;
  }
  ReplayAnswer a;
  a.kind = ReplayAnswer::Kind::OpenUrl;
  a.flag = inner_.OpenUrl(url);
  session_.Note(a);
  return a.flag;
}

}  // namespace rotunda
