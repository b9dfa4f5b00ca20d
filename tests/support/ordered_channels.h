// The four reporting channels of a game moment in one list, in the order they were reached: the
// own record ("own:GameOver"), the engine's event tracker ("tracker"), the attribution event
// ("attribution:Game_lost") and the event-analytics event ("analytics:game_lose_event"), and
// what a scene needs to report to them.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "platform/attribution.h"
#include "platform/event_analytics.h"
#include "platform/web_requests.h"
#include "runtime/analytics_tracker.h"
#include "runtime/scene.h"
#include "support/memory_settings.h"

namespace rotunda {

struct OrderedChannels {
  std::vector<std::string> order;

  // The own records arrive as the bodies of the uploads.
  class Web : public WebRequests {
   public:
    explicit Web(std::vector<std::string>& order) : order_(order) {}
    nlohmann::json last;  // the last record sent
    std::shared_ptr<const WebReply> Get(const std::string&) override {
      return std::make_shared<WebReply>();
    }
    std::shared_ptr<const WebReply> Post(const std::string&, const std::string& body,
                                         const std::vector<WebHeader>&) override {
      last = nlohmann::json::parse(body);
      order_.push_back("own:" + last["EventNameString"].get<std::string>());
      return std::make_shared<WebReply>();
    }

   private:
    std::vector<std::string>& order_;
  };
  class AttributionSdk : public Attribution {
   public:
    explicit AttributionSdk(std::vector<std::string>& order) : order_(order) {}
    std::vector<AttributionParameter> last;  // the last event's parameters
    void SetDeveloperKey(std::string_view) override {}
    void SetCustomerUserId(std::string_view) override {}
    void SetAppId(std::string_view) override {}
    void Start(std::string_view, std::string_view) override {}
    void SetUninstallToken(std::string_view) override {}
    void SendEvent(std::string_view name,
                   const std::vector<AttributionParameter>& parameters) override {
      last = parameters;
      order_.push_back("attribution:" + std::string(name));
    }

   private:
    std::vector<std::string>& order_;
  };
  class AnalyticsSdk : public EventAnalytics {
   public:
    explicit AnalyticsSdk(std::vector<std::string>& order) : order_(order) {}
    std::vector<AnalyticsParameter> last;  // the last event's parameters
    void LogEvent(std::string_view name,
                  const std::vector<AnalyticsParameter>& parameters) override {
      last = parameters;
      order_.push_back("analytics:" + std::string(name));
    }

   private:
    std::vector<std::string>& order_;
  };
  // Put on the reporting component's object.
  class Tracker : public AnalyticsEventTracker {
   public:
    std::vector<std::string>* order = nullptr;
    void TriggerEvent() override { order->push_back("tracker"); }
  };

  Web web{order};
  AttributionSdk attribution{order};
  AnalyticsSdk analytics{order};

  // Routes `scene`'s reports here: the three channels as its services, an upload endpoint in
  // `settings`, and the analytics components made as the game makes them. Returns the attribution
  // component for the reporting components' fields.
  AttributionInitialization* Install(Scene& scene, MemorySettings& settings) {
    settings.values["analytics.url"] = "http://127.0.0.1/default/QuillonAnalytics";
    Services services = scene.services();
    services.webRequests = &web;
    services.attribution = &attribution;
    services.eventAnalytics = &analytics;
    services.settings = &settings;
    scene.SetServices(services);
    scene.CreateObject("Quillon Analytics")->AddComponent<QuillonAnalytics>();
    return scene.CreateObject(std::string(AttributionInitialization::kObjectName))
        ->AddComponent<AttributionInitialization>();
  }
};

}  // namespace rotunda
