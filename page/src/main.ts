/** The editor page script. */
import "./host/bridge";
