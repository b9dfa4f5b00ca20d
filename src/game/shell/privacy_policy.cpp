/*
 * Lets a stored flag decide whether the policy screen stays. Start and AcceptPolicy both end in
 * ClosePrivacyPolicy, so the tutorial is asked on either path, but only AcceptPolicy writes the
 * flag and records the event.
 */
#include "game/shell/privacy_policy.h"

#include <string>

#include "game/analytics/quillon_analytics.h"
#include "game/shell/tutorials.h"
#include "game/state/saved_state.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/service_settings.h"

namespace rotunda {

namespace {
constexpr const char* kPrivacyUrlSetting = "privacy.url";
constexpr const char* kDefaultPrivacyUrl = "https://rotunda.example/privacy-policy";
}  // namespace

bool OpenPrivacyPolicyPage(const Services& services) {
  // The default address serves both when there is no settings service and when the setting is
  // absent.
  const std::string url =
      services.settings ? services.settings->Text(kPrivacyUrlSetting).value_or(kDefaultPrivacyUrl)
                        : kDefaultPrivacyUrl;
  if (services.device->OpenUrl(url)) return true;
  services.log->Warning("privacy policy: could not open " + url + " in the browser");
  return false;
}

void PrivacyPolicy::Start() {
  if (saved::Read(*services().preferences, saved::kAcceptedPolicy) == 1) ClosePrivacyPolicy();
}

bool PrivacyPolicy::OpenLink() { return OpenPrivacyPolicyPage(services()); }

void PrivacyPolicy::AcceptPolicy() {
  // Must be stored before closing: ShowTutorial reads this key back and, unless it is 1, closes
  // the tutorial instead of opening it.
  services().preferences->SetInt(saved::kAcceptedPolicy.name, 1);
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::PrivacyPolicyAccepted;
  QuillonAnalytics::TriggerEvent(record);
  ClosePrivacyPolicy();
}

// The tutorial is asked first; then the policy screen, this object's parent, goes.
void PrivacyPolicy::ClosePrivacyPolicy() {
  mainMenu->GetComponent<Tutorials>()->ShowTutorial();
  gameObject()->parent()->SetActive(false);
}

}  // namespace rotunda
