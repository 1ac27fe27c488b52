#pragma once
// Fills the on-demand store's slots from the start-up side: the start
// sequence's store routine, the dialog service's and the start scene's
// network dialogs and the start scene's loading text and bar.
namespace BF {

class StartStoreSlots {
public:
    // Replaces whatever the slots held.
    static void Install();
};

}  // namespace BF
