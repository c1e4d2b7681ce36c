#pragma once

// Registers the controllers the layout resources name: the login window's
// "ViewController" and the lesson room's "CRWindowController".
void registerApplicationLayouts();
