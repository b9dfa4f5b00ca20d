/*
 * Subscribes to the rating dialog at creation, passes each rating on to three receivers and then
 * counts it.
 */
#include "game/shell/rating_reports.h"

#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "platform/rate_us.h"

namespace rotunda {

void RatingReports::Awake() {
  // Without a rating service nothing is subscribed.
  if (services().rateUs)
    services().rateUs->onRated.AddListener([this](float rating) { OnRated(rating); });
}

void RatingReports::OnRated(float rating) {
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::GameRated;
  record.eventParams = {{"Stars", FloatText(rating)}};
  QuillonAnalytics::TriggerEvent(record);
  if (attributionInitialization) attributionInitialization->OnGameRated(rating);
  AnalyticsEvents::AnalyticsGameRated(services(), rating);
  // Goes up once per rating, even when attributionInitialization is null and that report is
  // skipped.
  ++ratingsSent;
}

}  // namespace rotunda
