#pragma once

// Registers the controllers the layout resources name: the login window's
// "ViewController", the classroom's "CRWindowController" and the small-class
// room's "YBWindowController" with its "YBViewController".
void registerApplicationLayouts();
