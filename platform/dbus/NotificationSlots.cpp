#include "platform/dbus/NotificationSlots.h"

#include <map>

namespace platform {
namespace {

// One notification chain a slot, made when the slot is first used.
class BusNotificationSlots final : public NotificationSlots {
 public:
  void Show(int slot, const QString& title, const QString& text, DesktopNotifications::Urgency urgency) override {
    std::unique_ptr<DesktopNotifications>& chain = m_slots[slot];
    if (!chain) chain = std::make_unique<DesktopNotifications>();
    chain->Show(title, text, DesktopNotifications::kServerDefaultTimeout, urgency);
  }

  void Close(int slot) override {
    const auto found = m_slots.find(slot);
    if (found != m_slots.end()) found->second->Close();
  }

 private:
  std::map<int, std::unique_ptr<DesktopNotifications>> m_slots;
};

}  // namespace

std::unique_ptr<NotificationSlots> MakeBusNotificationSlots() { return std::make_unique<BusNotificationSlots>(); }

template <>
NotificationSlots& DefaultService<NotificationSlots>() {
  // Never destroyed: its chains belong to the application, which may be
  // gone by the time statics are.
  static auto* instance = new BusNotificationSlots;
  return *instance;
}

}  // namespace platform
