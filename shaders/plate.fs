#version 330 core
out vec4 FragColor;

in vec4 Color;
in vec2 PlatePos;

// Half the plate's width and depth about its centre; the colour fades out towards that edge.
// Zero: no fading (the backdrop, the axis cross).
uniform vec2 fadeReach;

void main()
{
    float fade = 1.0;
    if (fadeReach.x > 0.0 && fadeReach.y > 0.0) {
        fade = 1.0 - smoothstep(0.55, 1.0, length(PlatePos / fadeReach));
    }
    FragColor = vec4(Color.rgb, Color.a * fade);
}
