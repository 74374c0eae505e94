/*
 * Derives a folder entry's display name from its path's last component.
 */
#include "OCFileNode.h"

#include "PathText.h"

QString OCFileNode::name() const
{
    return pathText::lastComponent(path);
}
