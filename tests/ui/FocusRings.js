// Finds the focus rings on a screen: the outlines (visible rectangles' borders) that differ from the screen's
// look with nothing focused, whether drawn by a ring of their own or by a control's frame turning blue.
.pragma library

function outlines(item, out) {
    out = out || [];
    if (!item.visible)
        return out;
    if (item.border !== undefined && item.border !== null && item.border.width !== undefined)
        out.push({ item: item, look: item.border.width > 0 ? item.border.width + " " + item.border.color : "" });
    for (let i = 0; i < item.children.length; ++i)
        outlines(item.children[i], out);
    return out;
}

// The items whose outline is not the one they had in `unfocused` (a list made by outlines()).
function rings(root, unfocused) {
    const found = [];
    for (const o of outlines(root)) {
        const before = unfocused.find(u => u.item === o.item);
        if (!before || before.look !== o.look)
            found.push(o.item);
    }
    return found;
}

// Whether a ring belongs to a control: drawn inside it, or by a frame around it.
function belongsTo(ring, control) {
    for (let i = ring; i; i = i.parent)
        if (i === control)
            return true;
    for (let i = control; i; i = i.parent)
        if (i === ring)
            return true;
    return false;
}
