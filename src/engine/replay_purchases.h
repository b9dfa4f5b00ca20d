// The store's answers in a session's replay. The test store answers a confirmed purchase from
// the pointer input and store.failPurchases, both replayed, so a playback meets the same answers
// by itself; what a replay adds is the record of each completed purchase, by product and frame,
// so that a playback that comes to another says so.
#pragma once

namespace rotunda {

class ReplaySession;
class Scene;

// Hooks every purchase button of `scene`, switched on or not; call once the scene is built.
void WatchPurchases(Scene& scene, ReplaySession& session);

}  // namespace rotunda
