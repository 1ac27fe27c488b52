#pragma once
// The busy overlay of the running application's UI system, as the
// connection raises it for requests that wait for a reply. Without an
// application or a UI system nothing is shown. Main thread.
namespace BF::Network::BusyOverlay {

void Show();
void HideCount(int n);

}  // namespace BF::Network::BusyOverlay
