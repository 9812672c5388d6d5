#include "MacWorkspace.h"

#import <AppKit/AppKit.h>
#include <QPointer>
#include <QTimer>

@interface ParlaneMenuAction : NSObject
@property (nonatomic, copy) void (^handler)(void);
- (void)perform:(id)sender;
@end

@implementation ParlaneMenuAction
- (void)perform:(id)sender
{
    (void)sender;
    if (self.handler)
        self.handler();
}
@end

MacWorkspace::MacWorkspace(QObject *parent)
    : DesktopWorkspace(parent)
{
    // The platform builds the application menu with the application; the item goes in once the event loop runs.
    QTimer::singleShot(0, this, [this] { addSettingsMenuItem(); });
}

void MacWorkspace::openMessages()
{
    NSWorkspace *workspace = [NSWorkspace sharedWorkspace];
    NSURL *messages = [workspace URLForApplicationWithBundleIdentifier:@"com.apple.MobileSMS"];
    if (messages)
        [workspace openApplicationAtURL:messages
                          configuration:[NSWorkspaceOpenConfiguration configuration]
                      completionHandler:nil];
}

void MacWorkspace::addSettingsMenuItem()
{
    NSMenu *menuBar = [NSApp mainMenu];
    if (menuBar.numberOfItems == 0)
        return;
    NSMenu *applicationMenu = [menuBar itemAtIndex:0].submenu;
    if (!applicationMenu)
        return;
    ParlaneMenuAction *action = [[ParlaneMenuAction alloc] init];
    QPointer<MacWorkspace> workspace(this);
    action.handler = ^{
        if (workspace)
            workspace->raiseSettingsWindow();
    };
    NSMenuItem *item = [[NSMenuItem alloc] initWithTitle:@"Settings…" action:@selector(perform:) keyEquivalent:@","];
    // A menu item holds its target weakly: the represented object keeps the action alive with the item.
    item.target = action;
    item.representedObject = action;
    // After "About", where macOS places Settings.
    [applicationMenu insertItem:item atIndex:MIN(NSInteger(1), applicationMenu.numberOfItems)];
}
