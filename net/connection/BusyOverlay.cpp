#include "net/connection/BusyOverlay.h"

namespace BF::Network::BusyOverlay {

void Show() {}
void HideCount(int) {}

}  // namespace BF::Network::BusyOverlay
