import type { PageName } from '../config';

export type TutorialStep = {
  title: string;
  description: string;
  page: PageName;
  /** The `data-tour` value of the element the spotlight shows. */
  target: string;
};

/** The seven steps; systemName is the operating system the program runs on ("Windows", "Linux"). */
export function tutorialSteps(systemName: string): TutorialStep[] {
  return [
    {
      title: 'Home',
      page: 'home',
      target: 'home-hero',
      description:
        'This is your starting page. Use the buttons on the left to move between Home, Drag macro, Double edit, Appearance, and Settings. Your socials and support links are all here.',
    },
    {
      title: 'Set up Drag macro',
      page: 'drag',
      target: 'macro-bindings',
      description:
        'Match the trigger and drag input to your game. Choose whether to scroll first, then set the delay and release cooldown. Save your changes before arming. Hold the trigger to drag; release it to let go.',
    },
    {
      title: 'Set up Double edit',
      page: 'double',
      target: 'macro-bindings',
      description:
        'Choose a trigger different from your Edit input, then match Edit and Selection to your game. Use Confirm on release only if it is enabled in-game; otherwise choose a confirm key. You aim at the tiles and next piece yourself.',
    },
    {
      title: 'Check your timings',
      page: 'double',
      target: 'timing-check',
      description:
        'The same saved timings run on every activation. Run dry check tests the sequence without sending any inputs. Save changes first. Adjust the timings for your game: FPS, latency, and input handling can still affect edits.',
    },
    {
      title: 'Change the look',
      page: 'appearance',
      target: 'appearance-controls',
      description:
        'Choose one of the 12 theme presets, or scroll down to the colour studio to edit individual colours with the wheel, sliders, or hex values. Your appearance saves automatically. Compact layout and Reduce motion are here too.',
    },
    {
      title: 'Shortcuts and tray mode',
      page: 'settings',
      target: 'settings-controls',
      description: `Set the global toggle key here. Escape always stops both macros and releases their inputs. Low-memory tray mode unloads the interface while the native engine stays available in the tray. You can also set ${systemName} startup and back up your setup.`,
    },
    {
      title: "You're ready",
      page: 'home',
      target: 'home-tutorial',
      description:
        'Save your macro settings, arm the macro you want, then switch to your game. Hotkeys pause while this window is focused, and every launch starts disarmed. You can restart this walkthrough from Home any time.',
    },
  ];
}
