#pragma once
// What a repository needs of the offline mode, which the controller layer owns: a sign-out leaves it. The
// offline controller implements this; repositories find it with Get::tryFindImplementing<OfflineMode>().

class OfflineMode {
public:
  virtual ~OfflineMode() = default;
  virtual void leaveOfflineMode() = 0;
};
