package engine;

/** Tells the library that the network changed: -1 none, 0 Wi-Fi, 1 mobile. */
public final class NetworkReceiver {
    private NetworkReceiver() {}

    public static native void nativeNetworkChange(int code);
}
