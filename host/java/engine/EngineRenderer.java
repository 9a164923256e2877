package engine;

/** The GL renderer's natives: init on a (new) GL surface, one frame, input and screenshots. */
public final class EngineRenderer {
    private EngineRenderer() {}

    public static native void nativeInit(int width, int height);
    /** Runs one frame; false once the director has ended. */
    public static native boolean nativeRender();
    /** Simulates the loss of the GL context: the next nativeInit rebuilds GL state. */
    public static native void nativeLoseContext();
    public static native void nativeTouchesBegin(int id, float x, float y);
    public static native void nativeTouchesMove(int id, float x, float y);
    public static native void nativeTouchesEnd(int id, float x, float y);
    public static native void nativeKeyDown(int keyCode);
    /** Typed text for the text box that has the input method. */
    public static native void nativeInsertText(String text);
    public static native void nativeDeleteBackward();
    /**
     * A keyboard notification: 0 will show, 1 did show, 2 will hide, 3 did hide; the keyboard's
     * rectangle in points, origin bottom-left; the animation's duration in seconds.
     */
    public static native void nativeKeyboard(int event, float x, float y, float width, float height, float seconds);
    public static native void nativeOnPause();
    public static native void nativeOnResume();
    /** Writes the current frame as a PNG; false when it could not. */
    public static native boolean nativeScreenshot(String path);
    /** The frame interval the director asks for, in seconds. */
    public static native double nativeFrameInterval();
}
