#pragma once

// How many system windows the add-account flow shows in front of the status panel
// (the image open panel, the window picker). While it is 1 or more the panel stays
// open and no new add-account source starts. Shared by reference between the panel
// controller and the flow, which adds one before showing such a window and takes
// one away when it has closed, however it closed.
class CodesPresentation
{
public:
    int depth = 0;
};
