// ZEZ logging facade: one static operation per level over the process-wide logger.
#ifndef RUVOV3_LOGGING_LOGGER_H
#define RUVOV3_LOGGING_LOGGER_H

#include <cstdarg>
#include <cstdint>
#include <string>
#include <type_traits>

namespace ZEZ {

class Logger {
    template <typename S, typename F>
    using EnableIfStringForm = std::enable_if_t<
        (std::is_same<std::decay_t<S>, std::string>::value || std::is_same<std::decay_t<F>, std::string>::value) &&
        std::is_convertible<const S&, std::string>::value && std::is_convertible<const F&, std::string>::value>;

  public:
    // Level bits; a mask is an or of them. Trace (1) is mapped to a priority but no operation sends it.
    enum Level : int32_t { Trace = 1, Verbose = 2, Debug = 2, Info = 4, Warning = 8, Error = 16, All = 31 };

    class LoggerImpl;

    static void D(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static void I(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static void W(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static void E(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Verbose lines travel at the debug level with their own level tag "V ".
    static void V(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // std::string forms: taken when the tag or the format is a std::string. The arguments must be
    // what a printf-style format accepts.
    template <typename S, typename F, typename... Args, typename = EnableIfStringForm<S, F>>
    static void D(const S& tag, const F& fmt, Args... args) {
        const std::string& t = tag;
        const std::string& f = fmt;
        SendString(Debug, "D ", t, &f, args...);
    }
    template <typename S, typename F, typename... Args, typename = EnableIfStringForm<S, F>>
    static void I(const S& tag, const F& fmt, Args... args) {
        const std::string& t = tag;
        const std::string& f = fmt;
        SendString(Info, "I ", t, &f, args...);
    }
    template <typename S, typename F, typename... Args, typename = EnableIfStringForm<S, F>>
    static void W(const S& tag, const F& fmt, Args... args) {
        const std::string& t = tag;
        const std::string& f = fmt;
        SendString(Warning, "W ", t, &f, args...);
    }
    template <typename S, typename F, typename... Args, typename = EnableIfStringForm<S, F>>
    static void E(const S& tag, const F& fmt, Args... args) {
        const std::string& t = tag;
        const std::string& f = fmt;
        SendString(Error, "E ", t, &f, args...);
    }
    template <typename S, typename F, typename... Args, typename = EnableIfStringForm<S, F>>
    static void V(const S& tag, const F& fmt, Args... args) {
        const std::string& t = tag;
        const std::string& f = fmt;
        SendString(Verbose, "V ", t, &f, args...);
    }

    // Messages whose level has no bit in mask are dropped.
    static void SetLevel(Level mask);

    // Printer installation: only the first installation (no printer counted yet) replaces the printer;
    // later ones only count a reference. Release drops one and destroys the printer at the last.
    static void InitSystemTiming();
    static void InitFileTiming(const std::string& path);
    static void InitConsoleTiming();
    static void Release();

  private:
    // The format travels by pointer: va_start on a reference parameter is undefined.
    static void SendString(Level level, const char* levelTag, const std::string& tag, const std::string* fmt, ...);
};

}  // namespace ZEZ

#endif
