/*
 * Builds a port's one-line text, with commas only between ids and nothing after the last label
 * when there are none.
 */
#include "grids/diamond/SceneDiamondPort.h"

#include "runtime/Format.h"

namespace BF {

std::string SceneDiamondPort::ToString() const {
    std::string ids;
    for (size_t i = 0; i < linkSceneIds.size(); ++i) {
        if (i) ids += ',';
        ids += std::to_string(linkSceneIds[i]);
    }
    return "linkIndex:" + std::to_string(linkIndex) + " linkSceneId:" + ids;
}

}  // namespace BF
