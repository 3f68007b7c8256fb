#include "platform/dbus/NotificationSlots.h"

#include <map>

namespace platform {
namespace {

// One notification chain a slot, made when the slot is first used.
class BusNotificationSlots final : public NotificationSlots {
 public:
  void Show(int slot, const QString& title, const QString& text, DesktopNotifications::Urgency urgency,
            const NotificationAction& action) override {
    Slot& entry = m_slots[slot];
    if (!entry.chain) {
      entry.chain = std::make_unique<DesktopNotifications>();
      QObject::connect(entry.chain.get(), &DesktopNotifications::ActionInvoked, entry.chain.get(),
                       [this, slot] { Chosen(slot); });
    }
    entry.action = action.chosen ? action : NotificationAction{};
    entry.chain->Show(title, text, DesktopNotifications::kServerDefaultTimeout, urgency, entry.action.label);
  }

  void Close(int slot) override {
    const auto found = m_slots.find(slot);
    if (found == m_slots.end()) return;
    found->second.action = {};
    found->second.chain->Close();
  }

 private:
  struct Slot {
    std::unique_ptr<DesktopNotifications> chain;
    NotificationAction action;
  };

  void Chosen(int slot) {
    // A copy: what it does may show the slot anew.
    const NotificationAction action = m_slots[slot].action;
    if (action.context && action.chosen) action.chosen();
  }

  std::map<int, Slot> m_slots;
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
