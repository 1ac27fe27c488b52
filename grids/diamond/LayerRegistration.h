#pragma once
// What both grid data classes register for hot code alike: the data class
// (posOffset, CopyFrom, Flip, AddLayer) and its nested layer class "+Grid"
// (the counts, the constructor, the rectangle CopyFrom, Flip, SetValue,
// SetOld). Each caller chains its own extras onto the returned builder.
// Included only by the two registration functions.
#include <string>

#include "grids/diamond/IDiamondData.h"
#include "grids/diamond/IDiamondGrid.h"
#include "runtime/Builder.h"

namespace BF::detail {

template <class Data>
rt::Class<Data> RegisterGridData(rt::ModuleBuilder& m, const char* name) {
    using Layer = typename Data::Grid;
    rt::Class<Data> c(m, name);
    c.template Implements<IDiamondData>()
        .Field("posOffset", &Data::posOffset)
        .Method(
            "CopyFrom",
            +[](Data& d, const rt::Ref<Data>& other) {
                if (!other) throw rt::NullReferenceException();
                d.CopyFrom(*other);
            })
        .Method("Flip", &Data::Flip)
        .Method(
            "AddLayer", +[](Data& d, const rt::Ref<Layer>& layer) { d.grids.push_back(layer); });
    return c;
}

// The layer class of Data, registered as "{dataName}+Grid" nested in Data.
template <class Data>
rt::Class<typename Data::Grid> RegisterDataLayer(rt::ModuleBuilder& m, const char* dataName) {
    using Layer = typename Data::Grid;
    rt::Class<Layer> c(m, std::string(dataName) + "+Grid");
    c.template NestedIn<Data>()
        .template Implements<IDiamondGrid>()
        .Field("xCount", &Layer::xCount)
        .Field("yCount", &Layer::yCount)
        .Field("multiple", &Layer::multiple)
        .Field("appent", &Layer::appent)
        .template Ctor<int32_t, int32_t>()
        .Method(
            "CopyFrom",
            +[](Layer& g, const rt::Ref<Layer>& other, int32_t x, int32_t y, int32_t w, int32_t h) {
                if (!other) throw rt::NullReferenceException();
                g.CopyFrom(*other, x, y, w, h);
            })
        .Method("Flip", &Layer::Flip)
        .Method(
            "SetValue",
            +[](Layer& g, const rt::Ref<IDiamondGrid>& grid) {
                if (!grid) throw rt::NullReferenceException();
                g.SetValue(*grid);
            })
        .Method("SetOld", &Layer::SetOld);
    return c;
}

}  // namespace BF::detail
