// Telling the scene's run events from a game component: each helper stamps the event with the
// scene's time and hands it to Services::runEvents.
#pragma once

#include <string>
#include <utility>

#include "platform/run_events.h"
#include "runtime/scene.h"

namespace rotunda {

// Tells the scene's sink of `event`, stamped with the scene's time. A scene without a sink (the
// default) drops it.
inline void TellRunEvent(const Component& from, RunEvent event) {
  RunEvents* sink = from.services().runEvents;
  if (!sink) return;
  event.time = from.scene().time();
  sink->Tell(event);
}
inline void TellRunEvent(const Component& from, RunEventKind kind, int room = 0,
                         std::string detail = {}) {
  RunEvent event;
  event.kind = kind;
  event.room = room;
  event.detail = std::move(detail);
  TellRunEvent(from, std::move(event));
}
inline void TellTokensEarned(const Component& from, int room, int amount, TokenSource source) {
  RunEvent event;
  event.kind = RunEventKind::TokensEarned;
  event.room = room;
  event.amount = amount;
  event.source = source;
  TellRunEvent(from, std::move(event));
}
inline void TellTokensSpent(const Component& from, int room, int amount) {
  RunEvent event;
  event.kind = RunEventKind::TokensSpent;
  event.room = room;
  event.amount = amount;
  TellRunEvent(from, std::move(event));
}

}  // namespace rotunda
