#pragma once
// Every platform adapter is an interface with one process-wide instance: the
// real Linux implementation by default, or one that a test installs (a
// fixture directory, a private bus, a settable clock). The code that uses an
// adapter only ever asks Service<Interface>::Get().

namespace platform {

// Each adapter defines the default for its interface in its own .cpp:
//   template <> Clock& DefaultService<Clock>() { static SystemClock c; return c; }
template <class Interface>
Interface& DefaultService();

template <class Interface>
class Service {
 public:
  static Interface& Get() { return s_installed ? *s_installed : DefaultService<Interface>(); }
  // nullptr returns to the default.
  static void Install(Interface* instance) { s_installed = instance; }
  static bool IsDefault() { return s_installed == nullptr; }

 private:
  static inline Interface* s_installed = nullptr;
};

// Installs an instance for the life of a scope, then puts back what was there.
template <class Interface>
class ScopedService {
 public:
  explicit ScopedService(Interface& instance)
      : m_previous(Service<Interface>::IsDefault() ? nullptr : &Service<Interface>::Get()) {
    Service<Interface>::Install(&instance);
  }
  ~ScopedService() { Service<Interface>::Install(m_previous); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Interface* m_previous;
};

}  // namespace platform
