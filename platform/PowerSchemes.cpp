/*
 * Presents the power profiles of a D-Bus daemon as power schemes named by GUID. Reading asks for
 * the ActiveProfile property and maps its name to a GUID; switching maps the GUID back to a name
 * and writes the property. Both go through CallDaemon(), which picks one of two bus names and
 * keeps the choice in m_endpoint for later calls. The calls block the calling thread until a reply
 * or a timeout.
 */
#include "platform/PowerSchemes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

#include <algorithm>
#include <iterator>

const GUID GUID_MAX_POWER_SAVINGS{0xA1841308, 0x3541, 0x4FAB, {0xBC, 0x81, 0xF7, 0x15, 0x56, 0xF2, 0x0B, 0x4A}};
const GUID GUID_TYPICAL_POWER_SAVINGS{0x381B4222, 0xF694, 0x41F0, {0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2E}};
const GUID GUID_MIN_POWER_SAVINGS{0x8C5E7FDA, 0xE8BF, 0x4A96, {0x9A, 0x85, 0xA6, 0xE2, 0x3A, 0x8C, 0x63, 0x5C}};

namespace platform {
namespace {

struct ProfileScheme {
  const char* profile;
  const GUID* scheme;
};
// Read in both directions, so profile names and GUIDs must each stay unique in this table.
const ProfileScheme kProfileSchemes[] = {
    {"power-saver", &GUID_MAX_POWER_SAVINGS},
    {"balanced", &GUID_TYPICAL_POWER_SAVINGS},
    {"performance", &GUID_MIN_POWER_SAVINGS},
};

// Namespace of the name-based GUIDs given to profiles other than the three.
const QUuid kOtherProfileNamespace{0x5B0E7C2A, 0x91D4, 0x4E63, 0xA8, 0x1F, 0x3C, 0x62, 0xD9, 0x07, 0xB4, 0x5E};

// The daemon's bus names, newest first. Releases up to 0.12 own only the
// second one.
struct Endpoint {
  const char* service;
  const char* path;
  const char* interface;
};
// CallDaemon() reaches the other entry as 1 - endpoint, which holds for exactly two entries.
const Endpoint kEndpoints[2] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles", "org.freedesktop.UPower.PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
};

constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kActiveProfile[] = "ActiveProfile";

QDBusMessage ReadActiveProfile(const Endpoint& e) {
  QDBusMessage call = QDBusMessage::createMethodCall(e.service, e.path, kPropertiesInterface, "Get");
  call << QString::fromLatin1(e.interface) << QString::fromLatin1(kActiveProfile);
  return call;
}

// Set expects its value as a D-Bus variant, hence the QDBusVariant wrapper; a bare string would
// give the call a different signature.
QDBusMessage WriteActiveProfile(const Endpoint& e, const QString& profile) {
  QDBusMessage call = QDBusMessage::createMethodCall(e.service, e.path, kPropertiesInterface, "Set");
  call << QString::fromLatin1(e.interface) << QString::fromLatin1(kActiveProfile)
       << QVariant::fromValue(QDBusVariant(profile));
  return call;
}

// Errors that say nobody serves this endpoint, as opposed to a daemon that
// answered (a refusal, an invalid profile) or did not answer in time.
bool EndpointIsAbsent(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) return false;
  static const QString kAbsent[] = {
      QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
      QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
  };
  return std::find(std::begin(kAbsent), std::end(kAbsent), reply.errorName()) != std::end(kAbsent);
}

// Sends the call built for the endpoint that answered last; only when nobody
// serves that one does it try the other, and remembers it if it answers.
template <class BuildCall>
QDBusMessage CallDaemon(int& endpoint, BuildCall build, int timeoutMs) {
  QDBusConnection bus = QDBusConnection::systemBus();
  // The timeout holds for each attempt, so a call that tries both endpoints can take up to twice
  // as long.
  QDBusMessage reply = bus.call(build(kEndpoints[endpoint]), QDBus::Block, timeoutMs);
  if (!EndpointIsAbsent(reply)) return reply;
  const int other = 1 - endpoint;
  QDBusMessage second = bus.call(build(kEndpoints[other]), QDBus::Block, timeoutMs);
  // A refusal or a timeout also counts as somebody being there. If both endpoints are absent, the
  // choice stays as it was and the caller gets the second error.
  if (!EndpointIsAbsent(second)) endpoint = other;
  return second;
}

// Get wraps the property in a variant, which is unwrapped before its type is checked. On failure,
// profile is left untouched.
bool ProfileFromReply(const QDBusMessage& reply, QString& profile) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
  const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().front()).variant();
  if (value.metaType().id() != QMetaType::QString) return false;
  profile = value.toString();
  return true;
}

GUID FromUuid(const QUuid& u) {
  GUID g{u.data1, u.data2, u.data3, {}};
  std::copy(u.data4, u.data4 + 8, g.Data4);
  return g;
}

// QtDBus needs the application object; without one there is nothing to ask.
bool CanUseBus() { return QCoreApplication::instance() != nullptr; }

}  // namespace

// Other profiles get a name-based GUID: the same name yields the same GUID on each call and in
// each run, so results can be compared or stored. ProfileOfScheme() cannot turn such a GUID back
// into a name.
GUID SchemeOfProfile(const QString& profile) {
  for (const ProfileScheme& p : kProfileSchemes) {
    if (profile == QLatin1String(p.profile)) return *p.scheme;
  }
  return FromUuid(QUuid::createUuidV5(kOtherProfileNamespace, profile));
}

// Returns an empty string for a GUID outside the table, which SetActiveScheme() takes as a
// refusal.
QString ProfileOfScheme(const GUID& scheme) {
  for (const ProfileScheme& p : kProfileSchemes) {
    if (scheme == *p.scheme) return QString::fromLatin1(p.profile);
  }
  return {};
}

bool DbusPowerSchemes::GetActiveScheme(GUID& scheme) {
  if (!CanUseBus()) return false;
  QString profile;
  // On failure the caller's scheme keeps its old value.
  if (!ProfileFromReply(CallDaemon(m_endpoint, ReadActiveProfile, kReadTimeoutMs), profile)) return false;
  scheme = SchemeOfProfile(profile);
  return true;
}

bool DbusPowerSchemes::SetActiveScheme(const GUID& scheme) {
  const QString profile = ProfileOfScheme(scheme);
  // A scheme without a profile is turned down before any bus traffic.
  if (profile.isEmpty() || !CanUseBus()) return false;
  const auto write = [&profile](const Endpoint& e) { return WriteActiveProfile(e, profile); };
  // Success means the daemon acknowledged the write; an error reply, which is also how a timeout
  // shows up, gives false.
  return CallDaemon(m_endpoint, write, kSwitchTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

template <>
PowerSchemes& DefaultService<PowerSchemes>() {
  static DbusPowerSchemes schemes;
  return schemes;
}

}  // namespace platform
