// Registration of the grid, tiles, tile maps and their renderer; stored
// fields keep the engine's own names.
#include "engine/content/EngineTypes.h"
#include "engine/content/ScriptableObject.h"
#include "engine/tilemap/Tilemap.h"
#include "runtime/Registry.h"

namespace engine {

// Add names members such as Grid::cellSize_ and Tilemap::storedCells_ directly, so this type needs
// access to them.
struct TilemapRegistration {
    // The strings are what stored documents refer to: a component's `type` is the registered class
    // name and its `fields` are keyed by names such as m_CellLayout. Renaming one breaks content
    // already saved under it.
    static void Add(rt::ModuleBuilder& m) {
        rt::Class<BoundsInt>(m, "OrrinEngine.BoundsInt")
            .Field("position", &BoundsInt::position)
            .Field("size", &BoundsInt::size);
        // A document stores the layout as a number: 2 in m_CellLayout reads back as Isometric.
        rt::Enum<GridCellLayout>(m, "OrrinEngine.GridLayout+CellLayout")
            .Value("Rectangle", GridCellLayout::Rectangle)
            .Value("Isometric", GridCellLayout::Isometric);
        // Fields bind to the members themselves, while methods go through lambdas that call the
        // C++ functions. The unary plus turns each captureless lambda into a plain function
        // pointer.
        ComponentClass<Grid>(m, "OrrinEngine.Grid")
            .Base<Behaviour>()
            .Field("m_CellSize", &Grid::cellSize_).NonPublic().Attr<SerializeField>()
            .Field("m_CellGap", &Grid::cellGap_).NonPublic().Attr<SerializeField>()
            .Field("m_CellLayout", &Grid::cellLayout_).NonPublic().Attr<SerializeField>()
            .Method("get_cellSize", +[](Grid& g) { return g.cellSize(); })
            .Method("CellToLocal", +[](Grid& g, Vector3Int c) { return g.CellToLocal(c); })
            .Method("LocalToCell", +[](Grid& g, Vector3 p) { return g.LocalToCell(p); })
            .Method("CellToWorld", +[](Grid& g, Vector3Int c) { return g.CellToWorld(c); })
            .Method("WorldToCell", +[](Grid& g, Vector3 p) { return g.WorldToCell(p); });
        // Sprites cross the method boundary as handles: the getter wraps the raw pointer, and the
        // setter unwraps its handle with get() before passing it on.
        DataAssetClass<Tile>(m, "OrrinEngine.Tilemaps.Tile")
            .Base<ScriptableObject>()
            .Field("m_Sprite", &Tile::sprite_).NonPublic().Attr<SerializeField>()
            .Field("m_Color", &Tile::color).NonPublic().Attr<SerializeField>()
            .Method("get_sprite", +[](Tile& t) { return Handle<Sprite>(t.sprite()); })
            .Method("set_sprite", +[](Tile& t, Handle<Sprite> s) { t.sprite(s.get()); });
        // m_Cells and m_Tiles are parallel lists: the tile at index i belongs to the cell at index
        // i. One cell with no tile beside it is reported on loading and paints nothing.
        ComponentClass<Tilemap>(m, "OrrinEngine.Tilemaps.Tilemap")
            .Base<Behaviour>()
            .Field("m_Cells", &Tilemap::storedCells_).NonPublic().Attr<SerializeField>()
            .Field("m_Tiles", &Tilemap::storedTiles_).NonPublic().Attr<SerializeField>()
            .Field("m_Bounds", &Tilemap::bounds_).NonPublic().Attr<SerializeField>()
            .Field("m_TileAnchor", &Tilemap::tileAnchor).NonPublic().Attr<SerializeField>()
            .Field("m_Color", &Tilemap::color).NonPublic().Attr<SerializeField>()
            .Method("GetTile", +[](Tilemap& t, Vector3Int c) { return Handle<Tile>(t.GetTile(c)); })
            .Method("SetTile", +[](Tilemap& t, Vector3Int c, Handle<Tile> tile) { t.SetTile(c, tile.get()); })
            .Method("GetSprite", +[](Tilemap& t, Vector3Int c) { return Handle<Sprite>(t.GetSprite(c)); })
            .Method("HasTile", +[](Tilemap& t, Vector3Int c) { return t.HasTile(c); })
            .Method("get_cellBounds", +[](Tilemap& t) { return t.cellBounds(); })
            .Method("get_cellSize", +[](Tilemap& t) { return t.cellSize(); })
            .Method("CompressBounds", +[](Tilemap& t) { t.CompressBounds(); })
            .Method("CellToLocal", +[](Tilemap& t, Vector3Int c) { return t.CellToLocal(c); })
            .Method("LocalToCell", +[](Tilemap& t, Vector3 p) { return t.LocalToCell(p); })
            .Method("GetCellCenterLocal", +[](Tilemap& t, Vector3Int c) { return t.GetCellCenterLocal(c); });
        // Only the base is named, so the renderer has no stored fields of its own.
        ComponentClass<TilemapRenderer>(m, "OrrinEngine.Tilemaps.TilemapRenderer").Base<Renderer>();
    }
};

DURU_REGISTER_TYPES(RegisterTilemapTypes) { TilemapRegistration::Add(m); }

}  // namespace engine
