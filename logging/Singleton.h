// Process-wide single instance of a type, created on first use and destroyed at exit.
#ifndef RUVOV3_LOGGING_SINGLETON_H
#define RUVOV3_LOGGING_SINGLETON_H

namespace ZEZ {

template <typename T>
class Singleton {
  public:
    // Thread-safe: function-local statics are initialised once.
    static T& Get() {
        static T instance;
        return instance;
    }
};

}  // namespace ZEZ

#endif
