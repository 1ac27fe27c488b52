#pragma once
// Puts the resource layer behind the base layer's slots: the data and
// built-in file readers and the bundle loader's language switch
// (BF::ResourceFiles), the CRC-32 file reader of BF::Md5, and the engine's
// resolver of {"asset": path} references (the asset manager); and joins the
// asset manager to the sprite tables (the atlases an asset needs, the
// table's release on teardown); the UI tools' sprite-table lookup and the
// language image's atlas lookups and loads. Called by the start-up and by the test
// programs; no static initialisers do it.
namespace BF {

class ResourcesInit {
public:
    static void Install();
    // Empties the slots again (the base layer's defaults).
    static void Uninstall();
};

}  // namespace BF
